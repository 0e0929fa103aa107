@prism(type='fragment', name='Fast3D combiner', version='1.0.0', description='Both stages of the OpenGL combiner programs', author='tavro')
@if(VERTEX_SHADER)
@{GLSL_VERSION}
@{attr} vec4 aVtxPos;
@if(o_tavro_native_transform)
uniform mat4 uTavroModelViewProjection;
@end
@for(i in 0..2)
@if(o_textures[i])
@{attr} vec2 aTexCoord@{i};
@{out} vec2 vTexCoord@{i};
@{update_floats(2)}
@if(o_clamp[i][0])
@{attr} float aTexClampS@{i};
@{out} float vTexClampS@{i};
@{update_floats(1)}
@end
@if(o_clamp[i][1])
@{attr} float aTexClampT@{i};
@{out} float vTexClampT@{i};
@{update_floats(1)}
@end
@end
@end
@if(o_tavro_pica_texture2_mult_add)
@{attr} vec2 aTavroPicaTexCoord2;
@{out} vec2 vTavroPicaTexCoord2;
@{update_floats(2)}
@end
@if(o_fog)
@{attr} vec4 aFog;
@{out} vec4 vFog;
@{update_floats(4)}
@end
@if(o_grayscale)
@{attr} vec4 aGrayscaleColor;
@{out} vec4 vGrayscaleColor;
@{update_floats(4)}
@end
@for(i in 1..(o_inputs + 1))
@if(o_alpha)
@{attr} vec4 aInput@{i};
@{out} vec4 vInputVarying@{i};
@{update_floats(4)}
@else
@{attr} vec3 aInput@{i};
@{out} vec3 vInputVarying@{i};
@{update_floats(3)}
@end
@end
@if(o_tavro_pica_shadow2d)
@{attr} vec3 aTavroShadowTexCoord;
@{out} vec3 vTavroShadowTexCoord;
@{update_floats(3)}
@end
void main() {
@for(i in 0..2)
@if(o_textures[i])
vTexCoord@{i} = aTexCoord@{i};
@if(o_clamp[i][0])
vTexClampS@{i} = aTexClampS@{i};
@end
@if(o_clamp[i][1])
vTexClampT@{i} = aTexClampT@{i};
@end
@end
@end
@if(o_tavro_pica_texture2_mult_add)
vTavroPicaTexCoord2 = aTavroPicaTexCoord2;
@end
@if(o_fog)
vFog = aFog;
@end
@if(o_grayscale)
vGrayscaleColor = aGrayscaleColor;
@end
@for(i in 1..(o_inputs + 1))
vInputVarying@{i} = aInput@{i};
@end
@if(o_tavro_pica_shadow2d)
vTavroShadowTexCoord = aTavroShadowTexCoord;
@end
@if(o_tavro_native_transform)
gl_Position = uTavroModelViewProjection * aVtxPos;
@else
gl_Position = aVtxPos;
@end
}
@else
@{GLSL_VERSION}
@for(i in 0..2)
@if(o_textures[i])
@{attr} vec2 vTexCoord@{i};
uniform sampler2D uTex@{i};
@if(o_clamp[i][0])
@{attr} float vTexClampS@{i};
@end
@if(o_clamp[i][1])
@{attr} float vTexClampT@{i};
@end
@if(o_masks[i])
uniform sampler2D uTexMask@{i};
@end
@if(o_blend[i])
uniform sampler2D uTexBlend@{i};
@end
@end
@end
@if(o_tavro_pica_texture2_mult_add)
@{attr} vec2 vTavroPicaTexCoord2;
uniform sampler2D uTavroPicaTex2;
@end
@if(o_fog)
@{attr} vec4 vFog;
@end
@if(o_grayscale)
@{attr} vec4 vGrayscaleColor;
@end
@for(i in 1..(o_inputs + 1))
@if(o_alpha)
@{attr} vec4 vInputVarying@{i};
@else
@{attr} vec3 vInputVarying@{i};
@end
@end
@if(o_tavro_pica_shadow2d)
@{attr} vec3 vTavroShadowTexCoord;
uniform usampler2D uTavroShadow2d;
uniform int tavro_shadow2d_texture_bias;
uniform int tavro_shadow2d_orthographic;
uniform int tavro_shadow2d_invert;
@end
@if(o_tavro_pica_fog)
uniform uint tavro_pica_fog_lut[128];
uniform int tavro_pica_fog_flip;
@end
@if(o_tavro_pica_alpha_test)
uniform int tavro_pica_alpha_test_enabled;
uniform int tavro_pica_alpha_test_func;
uniform int tavro_pica_alpha_test_ref;
@end
uniform int frame_count;
uniform float noise_scale;
uniform float prim_depth;
uniform int texture_width[2];
uniform int texture_height[2];
uniform int texture_filtering[2];

float random(in vec3 value) {
float r = dot(sin(value), vec3(12.9898, 78.233, 37.719));
return fract(sin(r) * 143758.5453);
}

vec4 picaByteRound(in vec4 value) {
return floor(value * 255.0 + 0.5) * (1.0 / 255.0);
}

vec3 picaByteRound(in vec3 value) {
return floor(value * 255.0 + 0.5) * (1.0 / 255.0);
}

@if(srgb_mode)
vec4 fromLinear(in vec4 linearRgb) {
bvec3 cutoff = lessThan(linearRgb.rgb, vec3(0.0031308));
vec3 higher = vec3(1.055) * pow(linearRgb.rgb, vec3(1.0 / 2.4)) - vec3(0.055);
vec3 lower = linearRgb.rgb * vec3(12.92);
return vec4(mix(higher, lower, vec3(cutoff)), linearRgb.a);
}
@end

@if(o_three_point_filtering)
vec4 threePointSample(in sampler2D tex, in vec2 uv, in vec2 size) {
vec2 offset = fract(uv * size - vec2(0.5));
offset -= step(1.0, offset.x + offset.y);
vec4 c0 = @{texture}(tex, uv - offset / size);
vec4 c1 = @{texture}(tex, uv - vec2(offset.x - sign(offset.x), offset.y) / size);
vec4 c2 = @{texture}(tex, uv - vec2(offset.x, offset.y - sign(offset.y)) / size);
return c0 + abs(offset.x) * (c1 - c0) + abs(offset.y) * (c2 - c0);
}
@end

vec4 sampleTexture(in int id, in sampler2D tex, in vec2 uv, in vec2 size) {
@if(o_three_point_filtering)
if (texture_filtering[id] == @{FILTER_THREE_POINT}) return threePointSample(tex, uv, size);
@end
return @{texture}(tex, uv);
}

@if(o_tavro_pica_fog)
float samplePicaFogFactor() {
float depth = clamp(gl_FragCoord.z, 0.0, 1.0);
float index = (tavro_pica_fog_flip != 0 ? 1.0 - depth : depth) * 128.0;
float base = clamp(floor(index), 0.0, 127.0);
uint w = tavro_pica_fog_lut[int(base)];
float value = float((w >> 13u) & 0x7FFu) / 2048.0;
uint r = w & 0x1FFFu;
uint e = r < 4096u ? r + 4096u : r - 4096u;
float difference = float(e) / 2048.0 - 2.0;
return clamp(value + difference * (index - base), 0.0, 1.0);
}
@end

@if(o_tavro_pica_shadow2d)
float shadowTap(in ivec2 uv, in uint z) {
ivec2 size = textureSize(uTavroShadow2d, 0);
if (any(lessThan(uv, ivec2(0))) || any(greaterThanEqual(uv, size))) return 1.0;
uint pixel = texelFetch(uTavroShadow2d, uv, 0).r;
return (pixel >> 8u) <= z ? 0.0 : float(pixel & 0xFFu) / 255.0;
}

vec3 sampleTavroShadow2d(in vec2 uv, in float w) {
if (tavro_shadow2d_orthographic == 0) uv /= w;
uint z = uint(max(0, int(min(abs(w), 1.0) * 16777215.0) - tavro_shadow2d_texture_bias));
vec2 coord = vec2(textureSize(uTavroShadow2d, 0)) * uv - 0.5;
vec2 base = floor(coord);
vec2 f = coord - base;
ivec2 t = ivec2(base);
vec2 rows = mix(vec2(shadowTap(t, z), shadowTap(t + ivec2(1, 0), z)), vec2(shadowTap(t + ivec2(0, 1), z), shadowTap(t + ivec2(1, 1), z)), f.y);
float value = mix(rows.x, rows.y, f.x);
if (tavro_shadow2d_invert != 0) value = 1.0 - value;
return vec3(value);
}
@end

void main() {
@for(i in 1..(o_inputs + 1))
@if(o_alpha)
vec4 vInput@{i} = vInputVarying@{i};
@else
vec3 vInput@{i} = vInputVarying@{i};
@end
@end
@if(o_tavro_pica_shadow2d)
@if(o_inputs == 0)
@else
vInput1.rgb = vInput1.rgb * sampleTavroShadow2d(vTavroShadowTexCoord.xy, vTavroShadowTexCoord.z);
@end
@end
@if(o_pica_texture_env_clamp)
@for(i in 1..(o_inputs + 1))
vInput@{i} = picaByteRound(vInput@{i});
@end
@end
vec4 texVal0 = vec4(0.0, 0.0, 0.0, 0.0);
vec4 texVal1 = vec4(0.0, 0.0, 0.0, 0.0);
@for(i in 0..2)
@if(o_textures[i])
vec2 texSize@{i} = vec2(float(texture_width[@{i}]), float(texture_height[@{i}]));
vec2 texCoord@{i} = vTexCoord@{i};
@if(o_clamp[i][0])
texCoord@{i}.s = clamp(texCoord@{i}.s, 0.5 / texSize@{i}.s, vTexClampS@{i});
@end
@if(o_clamp[i][1])
texCoord@{i}.t = clamp(texCoord@{i}.t, 0.5 / texSize@{i}.t, vTexClampT@{i});
@end
texVal@{i} = sampleTexture(@{i}, uTex@{i}, texCoord@{i}, texSize@{i});
@if(o_masks[i])
vec4 maskVal@{i} = @{texture}(uTexMask@{i}, texCoord@{i});
@if(o_blend[i])
vec4 blendVal@{i} = @{texture}(uTexBlend@{i}, texCoord@{i});
@else
vec4 blendVal@{i} = vec4(0.0, 0.0, 0.0, 0.0);
@end
texVal@{i} = mix(texVal@{i}, blendVal@{i}, maskVal@{i}.a);
@end
@end
@end
vec4 texel = vec4(0.0, 0.0, 0.0, 1.0);
@for(c in 0..(o_2cyc + 1))
@if(c == 1)
@if(o_pica_texture_env_clamp)
texel = picaByteRound(clamp(texel, 0.0, 1.0));
@else
@if(o_c[1][0][2] == SHADER_COMBINED)
texel.rgb = mod(texel.rgb + vec3(1.01), vec3(2.02)) - vec3(1.01);
@else
texel.rgb = mod(texel.rgb + vec3(0.51), vec3(2.02)) - vec3(0.51);
@end
@if(o_c[1][1][2] == SHADER_COMBINED)
texel.a = mod(texel.a + 1.01, 2.02) - 1.01;
@else
texel.a = mod(texel.a + 0.51, 2.02) - 0.51;
@end
@end
@end
@if(o_alpha && o_color_alpha_same[c])
texel = @{append_formula(o_c[c], o_do_single[c][0], o_do_multiply[c][0], o_do_mix[c][0], 1, 0, 1, c == 0)};
@else
@if(o_alpha)
texel = vec4(@{append_formula(o_c[c], o_do_single[c][0], o_do_multiply[c][0], o_do_mix[c][0], 0, 0, 1, c == 0)}, @{append_formula(o_c[c], o_do_single[c][1], o_do_multiply[c][1], o_do_mix[c][1], 0, 1, 1, c == 0)});
@else
texel = vec4(@{append_formula(o_c[c], o_do_single[c][0], o_do_multiply[c][0], o_do_mix[c][0], 0, 0, 0, c == 0)}, 1.0);
@end
@end
@end
@if(o_tavro_pica_texture2_mult_add)
texel.rgb = clamp(texel.rgb, 0.0, 1.0);
texel.rgb = clamp(@{texture}(uTavroPicaTex2, vTavroPicaTexCoord2).rgb * texVal1.rgb + texel.rgb, 0.0, 1.0);
@end
@if(o_pica_texture_env_post_multiply)
@if(o_inputs == 0)
@else
texel.rgb *= vInput1.rgb;
@end
@end
@if(o_pica_texture_env_clamp)
texel = picaByteRound(clamp(texel, 0.0, 1.0));
@else
texel = clamp(mod(texel + vec4(0.51), vec4(2.02)) - vec4(0.51), 0.0, 1.0);
@end
@if(o_texture_edge && o_alpha)
if (texel.a > 0.19) texel.a = 1.0; else discard;
@end
@if(o_fog)
@if(o_tavro_pica_fog)
texel.rgb = mix(vFog.rgb, texel.rgb, samplePicaFogFactor());
@else
texel.rgb = mix(texel.rgb, vFog.rgb, vFog.a);
@end
@end
@if(o_grayscale)
float intensity = (texel.r + texel.g + texel.b) / 3.0;
texel.rgb = mix(texel.rgb, vGrayscaleColor.rgb * intensity, vGrayscaleColor.a);
@end
@if(o_alpha && o_noise)
texel.a *= floor(clamp(random(vec3(floor(gl_FragCoord.xy * noise_scale), float(frame_count))) + texel.a, 0.0, 1.0));
@end
@if(o_alpha && o_tavro_pica_alpha_test)
if (tavro_pica_alpha_test_enabled != 0) {
int alphaU8 = int(clamp(texel.a, 0.0, 1.0) * 255.0);
bool alphaPass = false;
if (tavro_pica_alpha_test_func == 1) alphaPass = true;
else if (tavro_pica_alpha_test_func == 2) alphaPass = alphaU8 == tavro_pica_alpha_test_ref;
else if (tavro_pica_alpha_test_func == 3) alphaPass = alphaU8 != tavro_pica_alpha_test_ref;
else if (tavro_pica_alpha_test_func == 4) alphaPass = alphaU8 < tavro_pica_alpha_test_ref;
else if (tavro_pica_alpha_test_func == 5) alphaPass = alphaU8 <= tavro_pica_alpha_test_ref;
else if (tavro_pica_alpha_test_func == 6) alphaPass = alphaU8 > tavro_pica_alpha_test_ref;
else if (tavro_pica_alpha_test_func == 7) alphaPass = alphaU8 >= tavro_pica_alpha_test_ref;
if (!alphaPass) discard;
}
@else
@if(o_alpha && o_alpha_threshold)
if (texel.a < 8.0 / 256.0) discard;
@end
@end
@if(o_alpha && o_invisible)
texel.a = 0.0;
@end
@if(o_prim_depth)
gl_FragDepth = prim_depth;
@end
@if(srgb_mode)
texel = fromLinear(texel);
@end
@if(o_alpha)
@{vOutColor} = texel;
@else
@{vOutColor} = vec4(texel.rgb, 1.0);
@end
}
@end
