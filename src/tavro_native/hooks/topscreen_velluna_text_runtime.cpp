/*
 * Builds the text of one song message by running four guest calls as a small state machine and
 * keeping a host copy of the result. Prepare records which message, language and geometry are
 * wanted, and Execute compares the first two with what was last built. Each arrival at the hook
 * moves step_ on and issues the next call, working from the registers saved at the first arrival.
 * Capture runs between construction and release, while the guest object still exists. Afterwards
 * Append and Resolve serve the copied primitives and textures.
 */
#include "tavro_native/hooks/topscreen_velluna_text_runtime.h"

#include <cassert>
#include <cstdio>
#include <stdexcept>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/topscreen_texture_overrides.h"
#include "tavro_native/ui/topscreen_velluna_text.h"

namespace TavroNativeGame {

namespace {

// Called in this order, one per step of Execute. The first takes the object size in r0, the other
// three the object's address.
constexpr std::uint32_t kAllocate = 0x313CE0;
constexpr std::uint32_t kConstruct = 0x2F57F0;
constexpr std::uint32_t kDestroy = 0x2F6944;
constexpr std::uint32_t kFree = 0x3525D4;
constexpr std::uint32_t kTextObjectSize = 76;
constexpr std::uint32_t kReserve = 32;
constexpr std::uint32_t kMessageSystem = 0x3448C8;
constexpr std::uint32_t kLanguageOffset = 0xF3C;

// A 64 by 16 texture gets the prefix, then 64x16/ and the hash of its pixels in hex, so equal
// pixels of equal size share a key. The buffer holds 16 hex digits, the longest a 64-bit value
// needs, and the terminator.
std::string ContentKey(const tavro::ui::UiTexturePixels& pixels) {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%llx", static_cast<unsigned long long>(TopScreenFnv1a64(pixels.rgba)));
    return std::string(kTopScreenSongTextKeyPrefix) + std::to_string(pixels.width) + "x" +
           std::to_string(pixels.height) + "/" + hash;
}

}  // namespace

TopScreenVellunaTextRuntime::TopScreenVellunaTextRuntime(NativeA32Memory& memory,
                                                         const tavro::ui::UiTextureProvider& fallback)
    : memory_(&memory), fallback_(&fallback), thread_(std::this_thread::get_id()) {}

// Works on host state alone and issues no guest call. Zeroing builtMessage_ makes the next
// prepared message count as new, even if it is the same one.
void TopScreenVellunaTextRuntime::Reset() {
    builtMessage_ = builtLanguage_ = preparedMessage_ = preparedLanguage_ = owner_ = step_ = 0;
    primitives_.clear();
    textures_.clear();
    error_.clear();
}

bool TopScreenVellunaTextRuntime::Prepare(const TopScreenVellunaGeometry& geometry, std::string* error) {
    // The steps still to come read geometry_ and copy the prepared message and language into the
    // built pair, so these must stay as they were when the build began.
    if (step_ != 0) return true;
    std::uint32_t message = 0;
    if (!ReadTopScreenVellunaSongMessage(*memory_, geometry, &message, error)) return false;
    if (message == 0) {
        Reset();
        return true;
    }
    // Subtracting one folds two tests into one: a zero pointer wraps to 0xFFFFFFFF and is refused,
    // and the highest pointer accepted is 0xFFFFF0BF, whose language word starts at 0xFFFFFFFB.
    std::uint32_t system = 0, language = 0;
    // The object must leave room for the language word below the top of the address space.
    if (!memory_->Read32(kMessageSystem, &system) || system - 1u >= 0xFFFFF0BFu ||
        !memory_->Read32(system + kLanguageOffset, &language)) {
        if (error != nullptr) *error = "cannot read native message language";
        return false;
    }
    // Assigned after all reads have succeeded, so a failed Prepare leaves the previous request
    // standing.
    preparedMessage_ = message;
    preparedLanguage_ = language;
    geometry_ = geometry;
    return true;
}

// Stays true during a build so that the remaining steps, the release calls among them, still run.
// Otherwise a change of language alone is enough for a rebuild.
bool TopScreenVellunaTextRuntime::NeedsExecution() const {
    return step_ != 0 ||
           (preparedMessage_ != 0 && (preparedMessage_ != builtMessage_ || preparedLanguage_ != builtLanguage_));
}

// The continuation is the hook's own address, so the routine returns into the next step of
// Execute.
bool TopScreenVellunaTextRuntime::Call(std::uint32_t routine, std::uint32_t r0, HookGuestState& state,
                                       HookExecutionResult* result, std::uint32_t* blocks) {
    TopScreenHookCall call;
    call.routine = routine;
    call.continuation = kTopScreenVellunaTextHookPc;
    call.reserve = kReserve;
    call.argumentCount = 1;
    call.arguments[0] = r0;
    return IssueTopScreenHookCall(*memory_, savedState_, call, state, result, blocks);
}

// Clearing step_ before the throw lets the next arrival start again at case 0.
void TopScreenVellunaTextRuntime::Fail(HookGuestState& state, const std::string& message) {
    step_ = 0;
    owner_ = 0;
    state = savedState_;
    throw std::runtime_error(message);
}

bool TopScreenVellunaTextRuntime::Execute(HookGuestState& state, HookExecutionResult* result, std::uint32_t* blocks) {
    switch (step_) {
    case 0: {
        if (preparedMessage_ == 0 || (preparedMessage_ == builtMessage_ && preparedLanguage_ == builtLanguage_)) {
            return false;
        }
        RequireTopScreenHookCallerStack(*memory_, state.r[kTopScreenHookSp], kReserve,
                                        "native song text has no valid caller stack");
        savedState_ = state;
        error_.clear();
        primitives_.clear();
        textures_.clear();
        // Set before the call, because the next arrival is the routine returning.
        step_ = 1;
        return Call(kAllocate, kTextObjectSize, state, result, blocks);
    }
    case 1: {
        owner_ = state.r[0];
        if (owner_ == 0) Fail(state, "native song text allocation failed");
        step_ = 2;
        TopScreenHookCall call;
        call.routine = kConstruct;
        call.continuation = kTopScreenVellunaTextHookPc;
        call.reserve = kReserve;
        call.argumentCount = 4;
        call.arguments[0] = owner_;
        call.arguments[1] = preparedMessage_;
        call.arguments[2] = 32;
        call.arguments[3] = 30;
        IssueTopScreenHookCall(*memory_, savedState_, call, state, result, blocks);
        // The constructor's one stack argument; the word above it is the callee's.
        if (!memory_->Write32(state.r[kTopScreenHookSp], 0)) Fail(state, "cannot write native song text stack argument");
        return true;
    }
    case 2: {
        // Failures from here on are kept in error_ instead of thrown, since a throw would skip the
        // release calls.
        if (state.r[0] != owner_) {
            error_ = "native text constructor returned a different owner";
        } else if (!Capture(owner_, &error_) && error_.empty()) {
            error_ = "native text capture failed";
        }
        // The two release calls run whatever happened here.
        step_ = 3;
        return Call(kDestroy, owner_, state, result, blocks);
    }
    case 3:
        step_ = 4;
        return Call(kFree, owner_, state, result, blocks);
    // Reached with step_ 4, when the last call has returned. Registers are restored before the
    // error check, so they are right on both exits. The built pair is set on success alone, which
    // keeps a failed request due for another try.
    default: {
        state = savedState_;
        step_ = 0;
        owner_ = 0;
        ++releases;
        if (!error_.empty()) throw std::runtime_error("native song text: " + error_);
        builtMessage_ = preparedMessage_;
        builtLanguage_ = preparedLanguage_;
        ++builds;
        return false;
    }
    }
}

bool TopScreenVellunaTextRuntime::Capture(std::uint32_t owner, std::string* error) {
    std::vector<tavro::ui::UiPrimitive> list;
    if (!ReadTopScreenVellunaTextPrimitives(*memory_, owner, geometry_, list, error)) return false;
    std::vector<Texture> textures;
    // Primitives with the same source address share one texture: ten glyphs over two sources need
    // two Resolve calls on the fallback.
    for (tavro::ui::UiPrimitive& primitive : list) {
        const std::uint32_t id = primitive.texture.sourceGuestAddress;
        const Texture* texture = nullptr;
        for (const Texture& t : textures) {
            if (t.identity.sourceGuestAddress == id) {
                texture = &t;
                break;
            }
        }
        if (texture == nullptr) {
            Texture fresh;
            if (!fallback_->Resolve(primitive.texture, fresh.pixels, error)) return false;
            fresh.identity = {primitive.texture.sourceGuestAddress, primitive.texture.surfaceGuestAddress,
                              ContentKey(fresh.pixels)};
            textures.push_back(std::move(fresh));
            // Valid until the next push_back, which can move the elements; each primitive looks
            // its texture up anew.
            texture = &textures.back();
        }
        // With both guest addresses zero, the content key alone names the texture, so the
        // primitive no longer depends on guest memory.
        primitive.texture = {0, 0, texture->identity.semantic};
    }
    primitives_ = std::move(list);
    textures_ = std::move(textures);
    return true;
}

void TopScreenVellunaTextRuntime::Append(std::vector<tavro::ui::UiPrimitive>& primitives) const {
    primitives.insert(primitives.end(), primitives_.begin(), primitives_.end());
}

// thread_ is the thread that ran the constructor. The assert disappears when NDEBUG is defined.
void TopScreenVellunaTextRuntime::CheckThread() const {
    // The interface renderer resolves while it prepares the frame on the main thread, never while a
    // build runs; nothing here is locked.
    assert(std::this_thread::get_id() == thread_);
}

bool TopScreenVellunaTextRuntime::Resolve(const tavro::ui::UiTextureIdentity& identity,
                                          tavro::ui::UiTexturePixels& pixels, std::string* error) const {
    CheckThread();
    for (const Texture& texture : textures_) {
        if (texture.identity.semantic == identity.semantic) {
            pixels = texture.pixels;
            return true;
        }
    }
    return fallback_->Resolve(identity, pixels, error);
}

std::uint64_t TopScreenVellunaTextRuntime::Revision() const {
    CheckThread();
    // Captured textures are named by content: changed text arrives under new keys.
    return 0;
}

}  // namespace TavroNativeGame
