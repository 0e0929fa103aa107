/*
 * Turns GLSL 4.5 text into GLSL 4.3 text in one forward pass. It swaps the version line, then
 * copies the source piece by piece while rewriting each layout qualifier list, and last replaces
 * the depth line. Any construct it refuses ends in Fail, which empties the output.
 */
#include "fast/backends/opengl/pica_shader_gl43_translation.h"

#include <cctype>
#include <vector>

namespace Fast::Renderer3ds {
namespace {

constexpr std::string_view kCanonicalVersion = "#version 450";
constexpr std::string_view kOpenGlVersion = "#version 430";
constexpr std::string_view kLayout = "layout";
constexpr std::string_view kVulkanDepth =
    "gl_Position = vec4(pica_position.x, pica_position.y, -pica_position.z, pica_position.w);";
constexpr std::string_view kOpenGlDepth =
    "gl_Position = vec4(pica_position.x, pica_position.y, -2.0 * pica_position.z - pica_position.w, "
    "pica_position.w);";

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsWord(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Returns false so that callers can report and leave in one statement; error may be null.
bool Fail(std::string& out, std::string* error, const char* message) {
    out.clear();
    if (error != nullptr) *error = message;
    return false;
}

}  // namespace

// out is cleared before source is read, so source must not be a view into out.
bool TranslatePicaShaderToOpenGl43(std::string_view source, std::string& out, std::string* error) {
    out.clear();
    if (error != nullptr) error->clear();

    const std::size_t firstFeed = source.find('\n');
    const std::string_view firstLine = firstFeed == std::string_view::npos ? source : source.substr(0, firstFeed);
    // Trimming lets a line that ends in a carriage return match as well.
    if (Trim(firstLine) != kCanonicalVersion) return Fail(out, error, "canonical PICA shader is not GLSL 4.5");
    // The space after "sampler" matters: "uniform sampler2D" is a combined sampler and passes. The
    // size tests only skip searches in texts shorter than the searched words.
    if ((source.size() >= 15 && source.find("uniform texture") != std::string_view::npos) ||
        (source.size() >= 16 && source.find("uniform sampler ") != std::string_view::npos)) {
        return Fail(out, error, "separate Vulkan texture/sampler declarations are unsupported");
    }

    std::string working;
    working.reserve(source.size() + 32);
    working.append(kOpenGlVersion);
    if (firstFeed != std::string_view::npos) working.append(source.substr(firstFeed));

    out.reserve(working.size());
    // text and the items in kept are views into working, so working must not change from here on.
    const std::string_view text = working;
    std::vector<std::string_view> kept;
    std::size_t copied = 0;
    std::size_t cursor = 0;
    while (true) {
        const std::size_t at = text.find(kLayout, cursor);
        if (at == std::string_view::npos) break;
        const std::size_t after = at + kLayout.size();
        const bool wordBefore = at > 0 && IsWord(text[at - 1]);
        if (after >= text.size()) {
            if (!wordBefore) return Fail(out, error, "GLSL layout keyword has no qualifier list");
            break;
        }
        // Only the whole word counts: "layouts" or "my_layout" is stepped over and copied
        // unchanged.
        if (wordBefore || IsWord(text[after])) {
            cursor = after;
            continue;
        }
        std::size_t open = after;
        while (open < text.size() && IsSpace(text[open])) ++open;
        if (open >= text.size() || text[open] != '(') {
            return Fail(out, error, "GLSL layout keyword has no qualifier list");
        }
        const std::size_t close = text.find(')', open + 1);
        if (close == std::string_view::npos) return Fail(out, error, "GLSL layout qualifier list is unterminated");

        kept.clear();
        std::string_view items = text.substr(open + 1, close - open - 1);
        while (true) {
            const std::size_t comma = items.find(',');
            const std::string_view item = Trim(items.substr(0, comma));
            if (!item.empty()) {
                std::string key;
                // The key is lower case without spaces, so "set = 0" and "SET=0" compare equal. It
                // serves for comparison only; a kept item goes out with its own spelling.
                for (const char c : item) {
                    if (!IsSpace(c)) key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
                }
                if (key == "push_constant") {
                    return Fail(out, error, "Vulkan push constants are not part of the canonical OpenGL path");
                }
                if (key != "set=0") {
                    if (key.starts_with("set=")) {
                        return Fail(out, error, "OpenGL PICA shaders require descriptor set zero");
                    }
                    kept.push_back(item);
                }
            }
            if (comma == std::string_view::npos) break;
            items.remove_prefix(comma + 1);
        }

        out.append(text.substr(copied, at - copied));
        // "layout(set = 0, binding = 3)" becomes "layout(binding = 3)". A list with nothing left,
        // as in "layout(set = 0)", drops the keyword too, because an empty list is not valid GLSL.
        if (!kept.empty()) {
            out.append("layout(");
            for (std::size_t i = 0; i < kept.size(); ++i) {
                if (i > 0) out.append(", ");
                out.append(kept[i]);
            }
            out.push_back(')');
        }
        copied = close + 1;
        cursor = copied;
    }
    out.append(text.substr(copied));

    // The match is by exact text, so a generator that spells this line differently gets no depth
    // change, and a shader without the line passes through. With w = 1, z = -1 gives 1 and z = 0
    // gives -1; z = -0.25 gives -0.5, which the default depth range maps to 0.25, the depth Vulkan
    // would store.
    if (const std::size_t depth = out.find(kVulkanDepth); depth != std::string::npos) {
        out.replace(depth, kVulkanDepth.size(), kOpenGlDepth);
    }
    return true;
}

}  // namespace Fast::Renderer3ds
