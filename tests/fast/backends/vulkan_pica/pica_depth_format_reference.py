#!/usr/bin/env python3
"""Prints the first of D32_SFLOAT, D32_SFLOAT_S8_UINT, D24_UNORM_S8_UINT whose optimal-tiling features,
as vulkaninfo lists them for the first device, hold both SAMPLED_IMAGE and DEPTH_STENCIL_ATTACHMENT,
or "none"."""

import subprocess

CANDIDATES = ["FORMAT_D32_SFLOAT", "FORMAT_D32_SFLOAT_S8_UINT", "FORMAT_D24_UNORM_S8_UINT"]
REQUIRED = {"FORMAT_FEATURE_SAMPLED_IMAGE_BIT", "FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT"}


def optimal_features(text):
    """Maps each format of the "Format Properties" groups to its optimal-tiling feature names."""
    features, formats, section = {}, [], None
    for line in text.splitlines():
        stripped = line.strip()
        if stripped.startswith("Formats: count"):
            formats, section = [], "formats"
        elif stripped == "Properties:":
            section = "properties"
        elif stripped.startswith("optimalTilingFeatures"):
            section = "optimal"
            for name in formats:
                features[name] = set()
        elif stripped.startswith(("linearTilingFeatures", "bufferFeatures")):
            section = "other"
        elif section == "formats" and stripped.startswith("FORMAT_"):
            formats.append(stripped)
        elif section == "optimal" and stripped.startswith("FORMAT_FEATURE_"):
            for name in formats:
                features[name].add(stripped)
    return features


def main():
    text = subprocess.run(["vulkaninfo", "--show-formats"], capture_output=True, text=True, check=True).stdout
    features = optimal_features(text)
    for name in CANDIDATES:
        if REQUIRED <= features.get(name, set()):
            print("VK_" + name)
            return
    print("none")


if __name__ == "__main__":
    main()
