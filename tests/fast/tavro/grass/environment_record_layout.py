"""std430 offsets of the grass environment record, from its field table: one line per field,
"name offset", then "size N"."""

VEC4, VEC2, UVEC4, MAT4 = (16, 16), (8, 8), (16, 16), (64, 16)  # (size, alignment)

FIELDS = [
    ("color_and_mode", VEC4, 1), ("lut", VEC2, 128), ("wind_direction_time", VEC4, 1),
    ("wind_primary", VEC4, 1), ("wind_detail", VEC4, 1), ("camera_position", VEC4, 1),
    ("appearance_root", VEC4, 1), ("appearance_tip", VEC4, 1), ("texture_color", VEC4, 1),
    ("texture_brightness_flags", VEC4, 1), ("light_directions", VEC4, 3), ("light_diffuse", VEC4, 3),
    ("light_ambient", VEC4, 3), ("view_forward", VEC4, 1), ("view_side", VEC4, 1), ("view_up", VEC4, 1),
    ("blade_shape", VEC4, 1), ("tuft_lod", VEC4, 1), ("distance_lod", VEC4, 1), ("tuft_style", VEC4, 1),
    # ToonSurfaceParameters: control, shadow, rim, flags, levels[2], thresholds[2].
    ("toon", (128, 16), 1), ("native_lighting", UVEC4, 1), ("rim_distance", VEC4, 1),
    ("previous_position_to_clip", MAT4, 1), ("previous_camera_time", VEC4, 1), ("motion_state", VEC4, 1),
]

offset = 0
for name, (size, align), count in FIELDS:
    offset = (offset + align - 1) // align * align
    print(name, offset)
    offset += size * count
print("size", (offset + 15) // 16 * 16)
