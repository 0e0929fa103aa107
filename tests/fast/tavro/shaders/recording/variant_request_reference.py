"""Independent check of a variant-request recording's lines.

check <file>: every line parses with json.loads, is written compactly with its members in byte order
at every level, and every request record has the member counts and id texts of the format. Prints
the first fault and exits with 1; exits with 0 when every line holds.
"""
import json
import re
import sys

ID_TEXT = re.compile(r"^[0-9a-f]{16}$")


def pairs(items):
    keys = [key for key, _ in items]
    if keys != sorted(keys, key=lambda k: k.encode("utf-8")):
        raise ValueError("members out of byte order: %s" % keys)
    return dict(items)


def require(condition, message):
    if not condition:
        raise ValueError(message)


def check_identity(value, name):
    require(isinstance(value, list) and len(value) == 3, name + " is not an identity")
    require(ID_TEXT.match(value[0]) and ID_TEXT.match(value[1]), name + " hashes are not id texts")
    require(isinstance(value[2], int) and value[2] >= 0, name + " size is not unsigned")


def check_request(record):
    # Records of the first format have no "guides".
    guides = record.get("guides")
    require(len(record) == (14 if guides is None else 15), "request has %d members" % len(record))
    if guides is not None:
        require(len(guides) == 5, "guides has %d members" % len(guides))
        require(len(guides["scene_domain"]) == 3, "scene_domain members")
        flags = [guides[name] for name in ("color_target", "outline_canvas", "outline_canvas_toon", "isolated")]
        flags += list(guides["scene_domain"].values())
        require(all(isinstance(flag, bool) for flag in flags), "guide roles are not flags")
    require(len(record["draw"]) == 13, "draw has %d members" % len(record["draw"]))
    require(len(record["draw"]["blend"]) == 4, "blend members")
    require(len(record["pbr"]) == 4, "pbr members")
    witness = record["witness"]
    require(len(witness) == 9, "witness has %d members" % len(witness))
    for name in ("pipeline_id", "vertex_key", "fragment_key"):
        require(ID_TEXT.match(record[name]), name + " is not an id text")
    for name in ("vertex_key", "fragment_key"):
        require(ID_TEXT.match(witness[name]), "witness " + name + " is not an id text")
    for name in ("canonical_vertex", "canonical_fragment", "vertex", "fragment"):
        check_identity(witness[name], name)


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "check":
        print(__doc__)
        return 2
    with open(sys.argv[2], "rb") as stream:
        data = stream.read()
    require_end = data.endswith(b"\n")
    if not require_end:
        print("recording does not end with a line feed")
        return 1
    for number, raw in enumerate(data[:-1].split(b"\n"), start=1):
        text = raw.decode("utf-8")
        try:
            record = json.loads(text, object_pairs_hook=pairs)
            compact = json.dumps(record, separators=(",", ":"), ensure_ascii=False)
            require(compact == text, "not compact")
            if record.get("record") == "request":
                check_request(record)
        except Exception as error:  # noqa: BLE001 - report any fault with its line
            print("line %d: %s" % (number, error))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
