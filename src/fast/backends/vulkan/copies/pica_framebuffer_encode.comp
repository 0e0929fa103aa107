#version 450
// A colour attachment (row 0 the bottom window row) as the bytes the guest keeps in memory: PICA
// colour format, 8x8 tiles in Morton order, memory row 0 the top window row. Invocation w writes
// output word w; the bytes must match the CPU framebuffer encoder exactly.

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform sampler2D colorAttachment;
layout(set = 0, binding = 1, r32ui) uniform writeonly uimage2D encodedWords;

layout(push_constant) uniform Constants {
    uvec4 Extent;  // image width, image height, native width, native height
    uvec4 Layout;  // format, bytes per texel, stride in words, total bytes
} pc;

uvec4 FetchTexel(uint x, uint y) {
    uint imageWidth = pc.Extent.x;
    uint imageHeight = pc.Extent.y;
    uint nativeWidth = pc.Extent.z;
    uint nativeHeight = pc.Extent.w;
    // Integer nearest rule; the host refuses extents whose products leave 32 bits.
    uint sx = ((2u * x + 1u) * imageWidth) / (2u * nativeWidth);
    uint sy = ((2u * (nativeHeight - 1u - y) + 1u) * imageHeight) / (2u * nativeHeight);
    vec4 value = texelFetch(colorAttachment, ivec2(int(sx), int(sy)), 0);
    return uvec4(value * 255.0 + 0.5);
}

uint EncodedByte(uint b) {
    uint bytesPerTexel = pc.Layout.y;
    uint texel = b / bytesPerTexel;
    uint byteInTexel = b % bytesPerTexel;
    uint tile = texel / 64u;
    uint m = texel % 64u;
    uint tilesPerRow = pc.Extent.z / 8u;
    uint x = (tile % tilesPerRow) * 8u + ((m & 1u) | ((m >> 1u) & 2u) | ((m >> 2u) & 4u));
    uint y = (tile / tilesPerRow) * 8u + (((m >> 1u) & 1u) | ((m >> 2u) & 2u) | ((m >> 3u) & 4u));
    uvec4 c = FetchTexel(x, y);
    uint format = pc.Layout.x;
    if (format == 0u) {
        // Memory order A, B, G, R.
        return byteInTexel == 0u ? c.a : (byteInTexel == 1u ? c.b : (byteInTexel == 2u ? c.g : c.r));
    }
    if (format == 1u) {
        return byteInTexel == 0u ? c.b : (byteInTexel == 1u ? c.g : c.r);
    }
    uint packed;
    if (format == 2u) {
        packed = ((c.r >> 3u) << 11u) | ((c.g >> 2u) << 5u) | (c.b >> 3u);
    } else if (format == 3u) {
        packed = ((c.r >> 3u) << 11u) | ((c.g >> 3u) << 6u) | ((c.b >> 3u) << 1u) | (c.a >> 7u);
    } else {
        packed = ((c.r >> 4u) << 12u) | ((c.g >> 4u) << 8u) | ((c.b >> 4u) << 4u) | (c.a >> 4u);
    }
    return byteInTexel == 0u ? (packed & 0xFFu) : (packed >> 8u);
}

void main() {
    uint w = gl_GlobalInvocationID.x;
    uint totalBytes = pc.Layout.w;
    if (4u * w >= totalBytes) {
        return;
    }
    uint word = 0u;
    for (uint i = 0u; i < 4u && 4u * w + i < totalBytes; ++i) {
        word |= (EncodedByte(4u * w + i) & 0xFFu) << (8u * i);
    }
    uint stride = pc.Layout.z;
    imageStore(encodedWords, ivec2(int(w % stride), int(w / stride)), uvec4(word, 0u, 0u, 0u));
}
