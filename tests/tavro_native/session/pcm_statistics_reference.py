"""FNV-1a 64 over the little-endian bytes of 16-bit samples, with the nonzero count, the largest
magnitude and the stereo frame count: the reference for the refresh's PCM statistics.

Usage: pcm_statistics_reference.py <file of little-endian int16 samples>
Prints: <hash> <nonzero samples> <peak> <stereo frames>
"""

import struct
import sys

data = open(sys.argv[1], "rb").read()
value = 0xCBF29CE484222325
for byte in data:
    value = ((value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
samples = struct.unpack("<%dh" % (len(data) // 2), data)
print(value, sum(1 for s in samples if s != 0), max([abs(s) for s in samples] or [0]), len(samples) // 2)
