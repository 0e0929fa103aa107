"""Checks written "Graphics" documents, one JSON document per line of the file named first.

Every object lists its members in ascending byte order, every float is the exact widening of a
single-precision value, every key of the section tables is present with its JSON kind and nothing
else is, and SchemaVersion is 15. With --defaults the first document must also hold the default
value of every key. Prints "ok <count>" or one line per fault and exits 1."""

import json
import re
import struct
import sys


def widen(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def enum(*names):
    return ("enum", names)


U8, U16, U32, FLOAT, BOOL, STRING, HASH = "u8", "u16", "u32", "float", "bool", "string", "hash"


def floats(n):
    return ("floats", n)


PRESET = enum("Authentic", "Enhanced", "Toon", "Custom")
WINDOW = enum("Windowed", "Borderless", "ExclusiveFullscreen")
AA_MODE = enum("Off", "FXAA", "SMAA1x", "MSAA", "TAA", "Upscaler")
PROVIDER = enum("NIS", "FSR", "XeSS", "DLSS")
QUALITY = enum("Native", "UltraQuality", "Quality", "Balanced", "Performance", "UltraPerformance")
DLSS = enum("Default", "Transformer", "CNN")
FRAME_RATE = enum("Original30", "Interpolated2x", "Interpolated3x", "Uncapped")
SURFACE = enum("Native", "PerPixel", "PerPixelPBR", "NativePBR")
GI_RES = enum("Half", "Quarter")

# Key: (kind, default) or a nested table. A default of None is not compared.
RULE = {
    "RuleId": (U32, None),
    "Target": {"ContentHash": (HASH, None), "Width": (U16, None), "Height": (U16, None),
               "MapperSlotMask": (U8, None)},
    "Profile": (enum("Water", "Metal", "Polished", "Custom"), None),
    "Reflectivity": (FLOAT, None),
    "Roughness": (FLOAT, None),
}

GRASS_RULE = {
    "RuleId": (U32, None),
    "Target": {"AssetName": (STRING, None), "Rgba8Hash": (HASH, None), "Width": (U16, None),
               "Height": (U16, None), "MapperSlotMask": (U8, None)},
    "Channel": (enum("Red", "Green", "Blue", "Alpha", "Luminance"), None),
    "Wrap": (enum("Material", "Clamp", "Repeat", "Mirror"), None),
    "Invert": (BOOL, None),
    "InputBlack": (FLOAT, None),
    "InputWhite": (FLOAT, None),
    "ResponseExponent": (FLOAT, None),
    "OutputBlack": (FLOAT, None),
    "OutputWhite": (FLOAT, None),
    "MaximumSlopeDegrees": (FLOAT, None),
    "NormalOffset": (FLOAT, None),
    "ActiveRects": (("rects",), None),
}
GRASS_MASK = dict(GRASS_RULE, Mode=(enum("Automatic", "Custom", "Off"), None), Strength=(FLOAT, None))

GRASS = {
    "Quality": (enum("Off", "Low", "Medium", "High", "Custom"), "Off"),
    "Budget": {"MaxInstancesPerRoom": (U32, 0), "DrawDistance": (FLOAT, 0.0)},
    "Performance": {
        "FrustumCulling": (BOOL, True), "CullingClusterSize": (FLOAT, 300.0), "LodStartFraction": (FLOAT, 0.45),
        "LodReferenceDistance": (FLOAT, 0.0), "LodEndFraction": (FLOAT, 0.8),
        "SegmentLodStartDistance": (FLOAT, 200.0), "SegmentLodEndDistance": (FLOAT, 800.0),
        "FarDensity": (FLOAT, 0.3), "FarBladeSegments": (U8, 1), "FarTuftsEnabled": (BOOL, True),
        "MidrangeClustersEnabled": (BOOL, False), "MidrangeAdaptiveEnabled": (BOOL, False),
        "MidrangeAdaptiveCapacity": (U32, 128), "MidrangeClusterCellExtent": (FLOAT, 22.0),
        "MidrangeFarBladeFraction": (FLOAT, 0.25), "FarTuftBladeCount": (U8, 5), "DrawFadeFraction": (FLOAT, 0.15),
        "DensityFadeFraction": (FLOAT, 0.1), "TuftTransitionFraction": (FLOAT, 0.2), "FarTuftDensity": (FLOAT, 1.0),
        "FarTuftSpread": (FLOAT, 1.0), "SegmentLodSoftness": (FLOAT, 0.5),
    },
    "Generation": {
        "InstancesPerSquareMeter": (FLOAT, 8.0), "MinimumSpacing": (FLOAT, 8.0), "Seed": (U32, 1),
        "IndividualRandomness": (FLOAT, 1.0), "ClusterStrength": (FLOAT, 0.0), "ClusterScale": (FLOAT, 300.0),
        "ClusterCoverage": (FLOAT, 0.65), "BladeHeightMin": (FLOAT, 18.0), "BladeHeightMax": (FLOAT, 42.0),
        "BladeWidthMin": (FLOAT, 1.8), "BladeWidthMax": (FLOAT, 4.5),
    },
    "Appearance": {
        "RootColor": (floats(3), [0.055, 0.19, 0.035]), "TipColor": (floats(3), [0.34, 0.72, 0.12]),
        "TextureColorInfluence": (FLOAT, 0.0), "TextureRootBrightness": (FLOAT, 0.65),
        "TextureTipBrightness": (FLOAT, 1.15), "HeightScale": (FLOAT, 1.0), "BladeCurvature": (FLOAT, 0.0),
        "BladeDroop": (FLOAT, 0.0), "ShapeVariation": (FLOAT, 0.0), "BladeTwistDegrees": (FLOAT, 0.0),
        "BladeSegments": (U8, 2), "ReceiveLighting": (BOOL, True), "ToonRimEnabled": (BOOL, True),
        "ToonRimFadeStart": (FLOAT, 200.0), "ToonRimFadeEnd": (FLOAT, 800.0), "ReceiveFog": (BOOL, True),
    },
    "Wind": {
        "DirectionDegrees": (FLOAT, 0.0), "Strength": (FLOAT, 0.0), "Speed": (FLOAT, 0.0),
        "SpatialScale": (FLOAT, 1.0), "GustStrength": (FLOAT, 0.35), "GustFrequency": (FLOAT, 0.35),
        "Turbulence": (FLOAT, 0.25), "Randomness": (FLOAT, 1.0),
    },
    "JorvInteraction": {
        "CollisionPush": (FLOAT, 1.0), "VelocityResponse": (FLOAT, 0.65), "ColliderRadiusMultiplier": (FLOAT, 1.0),
        "ColliderHeightMultiplier": (FLOAT, 1.0), "RecoverySeconds": (FLOAT, 1.0), "Damping": (FLOAT, 1.0),
        "MaximumBend": (FLOAT, 0.85), "FieldRadius": (FLOAT, 600.0), "FieldResolution": (U16, 128),
        "VerticalMargin": (FLOAT, 12.0),
    },
    "Sources": (("list", GRASS_RULE), []),
    "Masks": (("list", GRASS_MASK), []),
}

TABLE = {
    "SchemaVersion": (U32, 15),
    "Preset": (PRESET, "Authentic"),
    "Window": {"Mode": (WINDOW, "Windowed"), "Display": (U32, 0)},
    "Output": {"Width": (U32, 1280), "Height": (U32, 720), "RefreshRate": (U32, 60)},
    "RenderScale": (FLOAT, 1.0),
    "AA": {
        "Mode": (AA_MODE, "Off"),
        "MsaaSamples": (U8, 1),
        "TAA": {"HistoryWeight": (FLOAT, 0.9), "ClampExpansion": (FLOAT, 0.05), "Sharpness": (FLOAT, 0.1)},
        "Upscaler": {"Provider": (PROVIDER, "NIS"), "Quality": (QUALITY, "Quality"), "Sharpness": (FLOAT, 0.35),
                     "DlssModel": (DLSS, "Default")},
    },
    "FrameRate": {"Mode": (FRAME_RATE, "Original30")},
    "Presentation": {"VSync": (BOOL, True)},
    "Camera": {"FovMultiplier": (FLOAT, 1.0), "ExtendedDrawDistance": (BOOL, False)},
    "Grass": GRASS,
    "GrassSavedPreset": GRASS,
    "TexturePacks": {"Razizi": {"DumpTextures": (BOOL, False), "LoadCustomTextures": (BOOL, False),
                                "AdaptiveTextureMemory": (BOOL, True), "LoadDirectory": (STRING, ""),
                                "DumpDirectory": (STRING, "")}},
    "Effects": {
        "SurfaceLighting": (SURFACE, "Native"),
        "DirectionalShadows": {
            "Mode": (enum("Off", "VirtualShadowMaps"), "Off"),
            "Resolution": (U32, 2048),
            "MaximumDistance": (FLOAT, 65536.0),
            "DepthBiasConstant": (FLOAT, 1.25),
            "DepthBiasSlope": (FLOAT, 1.75),
            "Strength": (FLOAT, 0.8),
            "PcfRadius": (U8, 1),
            "NormalBias": (FLOAT, 1.0),
            "ContactShadows": {"Enabled": (BOOL, False), "Length": (U8, 1), "SurfaceThickness": (FLOAT, 0.01),
                               "Opacity": (FLOAT, 1.0), "Blur": (FLOAT, 1.0), "HalfResolution": (BOOL, True)},
        },
        "PointShadows": {"Mode": (enum("Off", "CubeMaps"), "Off"), "Resolution": (U32, 512), "MaxLights": (U8, 4),
                         "Range": (FLOAT, 1.0), "Strength": (FLOAT, 1.0)},
        "GlobalIllumination": {
            "Mode": (enum("Off", "BrixelizerGI", "ScreenSpaceGI"), "Off"),
            "Resolution": (GI_RES, "Half"),
            "DiffuseIntensity": (FLOAT, 1.0),
            "Specular": (BOOL, False),
            "SpecularIntensity": (FLOAT, 1.0),
            "SceneLight": (FLOAT, 1.0),
            "KeyLight": (FLOAT, 1.0),
            "DynamicLights": (FLOAT, 1.0),
            "SkyLight": (FLOAT, 0.25),
            "ScreenSpace": {"Sections": (U8, 1), "RadialCandidates": (U16, 20), "Sectors": (U16, 64),
                            "Radius": (FLOAT, 150.0), "Thickness": (FLOAT, 30.0), "Temporal": (BOOL, True),
                            "FilterLevels": (U8, 2), "Validation": (BOOL, False), "WorkScale": (GI_RES, "Quarter"),
                            "HighlightClamp": (FLOAT, 0.0)},
        },
        "AO": {
            "Mode": (enum("Off", "GTAO", "CACAO", "MXAO"), "Off"),
            "Quality": (U8, 0),
            "Radius": (FLOAT, 1.0),
            "DetailRadius": (FLOAT, 0.25),
            "Strength": (FLOAT, 1.0),
            "ShadowPower": (FLOAT, 1.5),
            "ShadowClamp": (FLOAT, 0.98),
            "HorizonAngleThreshold": (FLOAT, 0.06),
            "BlurPassCount": (U32, 2),
            "FadeOutFrom": (FLOAT, 50.0),
            "FadeOutTo": (FLOAT, 300.0),
            "Sharpness": (FLOAT, 0.98),
            "DetailStrength": (FLOAT, 0.5),
            "Mxao": {"Method": (enum("GroundTruth", "SolidAngle", "VisibilityBitmask", "VisibilityBitmaskSolidAngle"),
                                "VisibilityBitmask"),
                     "Quality": (U8, 1), "Filter": (U8, 1), "Temporal": (BOOL, False),
                     "Normals": (enum("Depth", "Renderer", "Geometry"), "Geometry"), "ShadingRate": (U8, 0),
                     "IncreaseRadiusWithDistance": (BOOL, False), "ScreenRadius": (FLOAT, 2.5),
                     "OriginalFade": (BOOL, False), "FadeDistance": (FLOAT, 0.25)},
            "TextureRelief": (enum("Off", "Subtle", "Medium", "Strong"), "Off"),
        },
        "Reflections": {
            "Mode": (enum("Off", "HiZ", "FidelityFXSSSR"), "Off"),
            "Strength": (FLOAT, 0.65),
            "MaxDistance": (FLOAT, 1500.0),
            "Thickness": (FLOAT, 8.0),
            "EdgeFade": (FLOAT, 0.08),
            "MaxSteps": (U8, 40),
            "RoughnessBias": (FLOAT, 0.0),
            "DebugView": (U8, 0),
            "Water": (BOOL, True),
            "Materials": ("rules", []),
        },
        "Toon": {
            "Mode": (enum("Off", "PostProcessPreview", "PicaMaterial"), "Off"),
            "LightBands": (U8, 4),
            "CustomLightBands": (BOOL, False),
            "LightBandLevels": (floats(6), [0.0, widen(1 / 3), widen(2 / 3), 1.0, 1.0, 1.0]),
            "LightBandThresholds": (floats(5), [widen(widen(0.5) / widen(3)), widen(widen(1.5) / widen(3)),
                                                widen(widen(2.5) / widen(3)), 1.0, 1.0]),
            "BandSoftness": (FLOAT, 0.228),
            "Saturation": (FLOAT, 1.09),
            "ShadowTint": (floats(3), [0.48, 0.56, 0.72]),
            "ShadowStrength": (FLOAT, 1.0),
            "RimStrength": (FLOAT, 0.34),
            "RimWidth": (FLOAT, 3.17),
            "RimTint": (floats(3), [1.0, 0.93, 0.72]),
            "OutlineEnabled": (BOOL, False),
            "OutlineWidth": (FLOAT, 1.25),
            "OutlineSoftness": (FLOAT, 1.0),
            "OutlineDepthSensitivity": (FLOAT, 1.0),
            "OutlineNormalSensitivity": (FLOAT, 1.0),
            "OutlineTint": (floats(3), [0.03, 0.04, 0.06]),
            "OutlineOpacity": (FLOAT, 0.85),
        },
    },
}

LIMITS = {U8: 255, U16: 65535, U32: 4294967295}


class Checker:
    def __init__(self, compare_defaults):
        self.faults = []
        self.compare_defaults = compare_defaults

    def fault(self, path, text):
        self.faults.append(f"{path}: {text}")

    def check_float(self, path, value, default):
        if type(value) is not float:
            self.fault(path, f"not a JSON float: {value!r}")
            return
        if widen(value) != value:
            self.fault(path, f"{value!r} is not a single-precision value widened")
        if self.compare_defaults and default is not None and value != widen(default):
            self.fault(path, f"{value!r} is not the default {widen(default)!r}")

    def check_value(self, path, kind, default, value):
        if isinstance(kind, str) and kind in LIMITS:
            if type(value) is not int or not 0 <= value <= LIMITS[kind]:
                self.fault(path, f"not a {kind}: {value!r}")
        elif kind == FLOAT:
            self.check_float(path, value, default)
            return
        elif kind == BOOL:
            if type(value) is not bool:
                self.fault(path, f"not a boolean: {value!r}")
        elif kind == STRING:
            if type(value) is not str:
                self.fault(path, f"not a string: {value!r}")
        elif kind == HASH:
            if type(value) is not str or not re.fullmatch(r"[0-9a-f]{16}", value):
                self.fault(path, f"not 16 lower-case hexadecimal digits: {value!r}")
        elif kind[0] == "enum":
            if value not in kind[1]:
                self.fault(path, f"not a written name: {value!r}")
        elif kind[0] == "floats":
            if type(value) is not list or len(value) != kind[1]:
                self.fault(path, f"not {kind[1]} numbers: {value!r}")
                return
            for i, item in enumerate(value):
                self.check_float(f"{path}[{i}]", item, None if default is None else default[i])
            return
        elif kind[0] == "rects":
            if type(value) is not list or len(value) > 16:
                self.fault(path, "not a list of at most 16 rectangles")
                return
            for i, rect in enumerate(value):
                if type(rect) is not list or len(rect) != 4:
                    self.fault(f"{path}[{i}]", f"not four numbers: {rect!r}")
                    continue
                for j, item in enumerate(rect):
                    self.check_float(f"{path}[{i}][{j}]", item, None)
            return
        elif kind[0] == "list":
            if type(value) is not list or len(value) > 256:
                self.fault(path, "not a list of at most 256 rules")
                return
            for i, rule in enumerate(value):
                self.check_object(f"{path}[{i}]", kind[1], rule)
            if self.compare_defaults and value != default:
                self.fault(path, "not the default list")
            return
        elif kind == "rules":
            if type(value) is not list or len(value) > 256:
                self.fault(path, "not a list of at most 256 rules")
                return
            for i, rule in enumerate(value):
                self.check_object(f"{path}[{i}]", RULE, rule)
            if self.compare_defaults and value != default:
                self.fault(path, "not the default list")
            return
        if self.compare_defaults and default is not None and value != default:
            self.fault(path, f"{value!r} is not the default {default!r}")

    def check_object(self, path, table, value):
        if type(value) is not dict:
            self.fault(path, "not an object")
            return
        if set(value) != set(table):
            missing = sorted(set(table) - set(value))
            extra = sorted(set(value) - set(table))
            self.fault(path, f"members differ: missing {missing}, extra {extra}")
        for key, spec in table.items():
            if key not in value:
                continue
            child = f"{path}.{key}"
            if isinstance(spec, dict):
                self.check_object(child, spec, value[key])
            else:
                self.check_value(child, spec[0], spec[1], value[key])


def ordered_pairs(path_faults):
    def hook(pairs):
        keys = [key for key, _ in pairs]
        encoded = [key.encode("utf-8") for key in keys]
        if encoded != sorted(encoded):
            path_faults.append(f"members not in byte order: {keys}")
        return dict(pairs)

    return hook


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    compare_defaults = "--defaults" in sys.argv
    faults = []
    count = 0
    with open(args[0], encoding="utf-8") as lines:
        for number, line in enumerate(lines):
            if not line.strip():
                continue
            order_faults = []
            document = json.loads(line, object_pairs_hook=ordered_pairs(order_faults))
            checker = Checker(compare_defaults and number == 0)
            checker.check_object("Graphics", TABLE, document)
            faults += [f"document {number}: {text}" for text in order_faults + checker.faults]
            count += 1
    # The example the value-kind table gives.
    if repr(widen(0.9)) != "0.8999999761581421":
        faults.append("widening of 0.9 is not 0.8999999761581421")
    for fault in faults[:50]:
        print(fault)
    if faults:
        sys.exit(1)
    print(f"ok {count}")


if __name__ == "__main__":
    main()
