// A combiner template comes from a resource archive: with any feature words, the template's tags,
// host function calls and array reads must fail with their own errors and never read past the
// feature record. The first 16 bytes are the two id words, the rest the template text.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <variant>

#include "fast/backends/opengl/ogl_combiner_shader_builder.h"
#include "fast/interpreter/cc_features.h"
#include "fast/prism/prism_errors.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_opengl_combiner_template {

namespace {

// Loops run as long as their bounds allow; the fuzzer's text keeps them few and short.
bool Bounded(const std::string& text) {
    int digits = 0;
    int loops = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        digits = (text[i] >= '0' && text[i] <= '9') ? digits + 1 : 0;
        if (digits > 2) return false;
        if (text.compare(i, 4, "@for") == 0 && ++loops > 2) return false;
    }
    return true;
}

}  // namespace

TAVRO_FUZZ_TARGET(opengl_combiner_template) {
    if (size < 16 || size > 4096) return;
    std::uint64_t words[2];
    std::memcpy(words, data, sizeof(words));
    const std::string text(reinterpret_cast<const char*>(data) + 16, size - 16);
    if (!Bounded(text)) return;
    CCFeatures features{};
    gfx_cc_get_features(words[0], words[1], &features);
    for (int stage = 0; stage < 2; ++stage) {
        try {
            const std::string out = stage == 0 ? Fast::RenderFsTemplate(features, (words[1] & 1) != 0, true, text)
                                               : Fast::RenderVsTemplate(features, text);
            if (!out.empty() && out.back() != '\n') std::abort();
        } catch (const prism::SyntaxError&) {
        } catch (const prism::RuntimeError&) {
        } catch (const std::bad_variant_access&) {
        } catch (const std::out_of_range&) {
        } catch (const std::runtime_error&) {
        }
    }
}

}  // namespace tavro_fuzz_opengl_combiner_template
