"""Independent reference for the pipeline manifest tests.

redump <in> <out>: the document as Python's json module prints it, keys sorted, two-space indent.
ids <in>: recomputes every "pipeline_id" from the entry's members; exit status 1 on any mismatch.
"""
import json
import sys

BASIS = 0x14650FB0739D0383
PRIME = 0x100000001B3
MASK = (1 << 64) - 1


class Hash:
    def __init__(self):
        self.value = BASIS

    def byte(self, b):
        self.value = ((self.value ^ b) * PRIME) & MASK

    def integer(self, value, size):
        for i in range(size):
            self.byte((value >> (8 * i)) & 0xFF)

    def flag(self, value):
        self.byte(1 if value else 0)

    def flag_when_set(self, value):
        if value:
            self.byte(1)

    def source(self, source):
        self.integer(int(source["source_id"], 16), 8)
        self.integer(int(source["secondary_hash"], 16), 8)
        self.integer(source["source_size"], 8)


def structural_id(descriptor_schema, e):
    h = Hash()
    h.integer(2, 4)
    h.integer(descriptor_schema, 4)
    h.integer(e["domain"], 1)
    h.integer(int(e["vertex_shader_key"], 16), 8)
    h.integer(int(e["fragment_shader_key"], 16), 8)
    h.source(e["vertex_source"])
    h.source(e["fragment_source"])
    h.flag(e["nri_fragment_available"])
    if e["nri_fragment_available"]:
        h.source(e["nri_fragment_source"])
    h.integer(e["requested_instrumentation_features"], 4)
    h.integer(e["applied_instrumentation_features"], 4)
    h.integer(e["attachment_requirements_key"], 1)
    h.integer(e["sample_count"], 1)
    h.flag(e["writes_reactive_mask"])
    h.flag_when_set(e.get("outline_occlusion_only", False))
    h.integer(e["topology"], 1)
    h.integer(e["cull_mode"], 1)
    h.flag(e["framebuffer_flipped"])
    h.integer(len(e["vertex_bindings"]), 4)
    for b in e["vertex_bindings"]:
        h.integer(b["binding"], 1)
        h.integer(b["byte_stride"], 2)
        h.flag(b["per_instance"])
    h.integer(len(e["vertex_attributes"]), 4)
    for a in e["vertex_attributes"]:
        for key in ("location", "binding", "format", "component_count"):
            h.integer(a[key], 1)
        h.integer(a["byte_offset"], 2)
    for key in ("color_write_mask", "fragment_operation_mode", "logic_operation"):
        h.integer(e[key], 1)
    blend = e["blend"]
    h.flag(blend["enabled"])
    for key in ("equation_rgb", "equation_alpha", "source_rgb", "dest_rgb", "source_alpha", "dest_alpha"):
        h.integer(blend[key], 1)
    for key in ("alpha_test_enabled", "depth_test_enabled", "depth_write_enabled"):
        h.flag(e[key])
    h.integer(e["depth_compare"], 1)
    stencil = e["stencil"]
    h.flag(stencil["enabled"])
    for key in ("compare", "reference", "compare_mask", "write_mask", "fail", "depth_fail", "pass"):
        h.integer(stencil[key], 1)
    outputs = e["shader_outputs"]
    for key in ("scene_domain_blended_overlay", "scene_domain_normal_overlay", "scene_domain_ambient_overlay"):
        h.flag(outputs[key])
    h.flag_when_set(outputs.get("scene_domain_transparent_depth_overlay", False))
    h.flag(outputs["writes_ambient_guide"])
    for key in ("writes_fog_guide", "writes_outline_geometry_guide", "writes_face_normal_guide",
                "writes_diffuse_albedo_guide", "scene_domain_albedo_overlay"):
        h.flag_when_set(outputs.get(key, False))
    return h.value


def main():
    command, source = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        document = json.load(f)
    if command == "redump":
        with open(sys.argv[3], "w", encoding="utf-8", newline="\n") as f:
            f.write(json.dumps(document, indent=2, sort_keys=True) + "\n")
        return 0
    if command == "ids":
        status = 0
        for entry in document["pipelines"]:
            expected = structural_id(document["descriptor_schema_version"], entry)
            if int(entry["pipeline_id"], 16) != expected:
                print(f"{entry['pipeline_id']} should be 0x{expected:016x}", file=sys.stderr)
                status = 1
        return status
    return 2


if __name__ == "__main__":
    sys.exit(main())
