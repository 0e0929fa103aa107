#!/usr/bin/env python3
"""Writes the process image manifest with the layout's "halvoric_frontend" member, its symbol names
turned into the guest addresses of the converted program."""

import argparse
import json
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--symbols", required=True)
    parser.add_argument("--layout", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    with open(args.manifest) as f:
        manifest = json.load(f)
    with open(args.symbols) as f:
        symbols = json.load(f)["symbols"]
    with open(args.layout) as f:
        descriptor = json.load(f)["halvoric_frontend"]

    manifest["halvoric_frontend"] = {
        "context_pointer": symbols[descriptor["context_pointer"]],
        "save_context": symbols[descriptor["save_context"]],
        "functions": {name: symbols[name] for name in descriptor["functions"]},
    }
    with open(args.out, "w") as f:
        json.dump(manifest, f, indent=2)


if __name__ == "__main__":
    try:
        main()
    except (OSError, KeyError, ValueError) as error:
        sys.exit("add_frontend_descriptor: %s" % error)
