#pragma once

// Guest memory with a song screen up: the play state, the song screen words, the song tables, the
// PauseVelluna quad arrays and a generated text object, for the song browser and song text tests.

#include <cstdint>

#include "topscreen_hud_test_memory.h"

namespace TavroNativeGame::test {

inline constexpr std::uint32_t kSongContext = kHudHeap;
inline constexpr std::uint32_t kSongNotes = kHudHeap + 0x4000;
inline constexpr std::uint32_t kTextOwner = kHudHeap + 0x5000;
inline constexpr std::uint32_t kTextModels = kHudHeap + 0x5100;        // two 0x1B8-byte model objects
inline constexpr std::uint32_t kTextDescriptors = kHudHeap + 0x5500;   // two 0x20-byte descriptors
inline constexpr std::uint32_t kTextTextures = kHudHeap + 0x5600;      // two 0x54-byte texture objects
inline constexpr std::uint32_t kTextVertices = kHudHeap + 0x6000;      // 0x4000 bytes a model

class SongMemory : public HudMemory {
public:
    SongMemory() {
        Map("song_tables", 0x4D5000, 0x1000);
        Put<std::uint32_t>(0x5043E0, kSongContext);
        Put<std::uint8_t>(kSongContext + 0x100, 3);
        Put<std::uint16_t>(kSongContext + 0x2B82, 255);  // the title's instrument interface is down
        Put<std::uint32_t>(0x5093F8, 12);
        for (std::uint32_t q = 0; q < 38; ++q) {
            Put(0x50944C + 8 * q, 10.0f + q);
            Put(0x509450 + 8 * q, 20.0f);
            Put(0x5097AC + 8 * q, 30.0f);
            Put(0x5097B0 + 8 * q, 12.0f);
            Put(0x509E6C + 8 * q, 100.0f);
            Put(0x509E70 + 8 * q, 50.0f);
            Put(0x509B0C + 8 * q, 30.0f);
            Put(0x509B10 + 8 * q, 12.0f);
        }
        for (std::uint32_t t = 0; t < 5; ++t) {
            Put(0x50A1CC + 4 * t, 2.0f * t);
            Put(0x50A1E0 + 4 * t, 200.0f + 16.0f * t);
        }
        for (std::uint32_t s = 0; s < 12; ++s) {
            Put<std::uint32_t>(0x50A3B0 + 4 * s, s);
            Put<std::uint32_t>(0x53C9D4 + 4 * s, 1u << s);
            Put<std::uint32_t>(0x4D541C + 4 * s, kSongNotes);
            Put<std::uint32_t>(0x4D5480 + 4 * s, 0x10 * s);
        }
        for (std::uint32_t j = 0; j < 16; ++j) Put<std::uint32_t>(kSongNotes + 4 * j, j % 3);
    }

    void Cursor(std::uint32_t column, std::uint32_t row) {
        Put<std::uint32_t>(0x5093FC, column);
        Put<std::uint32_t>(0x509400, row);
    }
    void Learn(std::uint32_t song, std::uint32_t notes) {
        Put<std::uint32_t>(0x587A14, 1u << song);
        Put<std::uint32_t>(0x4D53C8 + 4 * song, notes);
    }

    // A text object of two models with `glyphs` glyph quads each; model m's glyph k has its top-left
    // corner at (10 k, 5 m) and is 8 wide and 12 high.
    void Text(std::uint32_t glyphs, std::uint32_t flags = 0) {
        for (std::uint32_t m = 0; m < 2; ++m) {
            const std::uint32_t model = kTextModels + 0x200 * m;
            const std::uint32_t descriptor = kTextDescriptors + 0x20 * m;
            const std::uint32_t texture = kTextTextures + 0x80 * m;
            const std::uint32_t vertices = kTextVertices + 0x4000 * m;
            Put(kTextOwner + 4 * m, texture);
            Put(kTextOwner + 8 + 4 * m, model);
            Put(model, descriptor);
            Put<std::uint32_t>(model + 0x128, 1);
            Put(model + 0x1A0, vertices);
            Put(descriptor + 0xC, 4 * glyphs);
            Put(descriptor + 0x1C, flags);
            Put<std::uint32_t>(texture + 0x4C, 0x7000000 + m);
            const std::uint32_t n = 4 * glyphs;
            const std::uint32_t p = (flags & 0x80) != 0 ? 12 : 24;
            for (std::uint32_t k = 0; k < glyphs; ++k) {
                const float x = 10.0f * k, y = 5.0f * m;
                const float corners[4][2] = {{x, y}, {x, y + 12}, {x + 8, y}, {x + 8, y + 12}};
                const float uv[4][2] = {{0.25f, 0.75f}, {0.25f, 0.5f}, {0.5f, 0.75f}, {0.5f, 0.5f}};
                for (std::uint32_t v = 0; v < 4; ++v) {
                    const std::uint32_t i = 4 * k + v;
                    Put(vertices + 12 * i, corners[v][0]);
                    Put(vertices + 12 * i + 4, corners[v][1]);
                    Put(vertices + p * n + 8 * i, uv[v][0]);
                    Put(vertices + p * n + 8 * i + 4, uv[v][1]);
                    Put(vertices + (p + 8) * n + 16 * i, 0.1f);
                    Put(vertices + (p + 8) * n + 16 * i + 4, 0.2f);
                    Put(vertices + (p + 8) * n + 16 * i + 8, 0.3f);
                    Put(vertices + (p + 8) * n + 16 * i + 12, 0.9f);
                }
            }
        }
    }
};

}  // namespace TavroNativeGame::test
