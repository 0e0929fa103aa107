/*
 * Stands in for a renderer backend and keeps a log of what was asked of it. An override typically
 * turns its arguments into text, appends an entry to one shared call list, and then returns a
 * configured answer, a public answer member or the base class's result. Tests set answers before
 * driving the code under test and read the log afterwards. State setters also store their values
 * in members, which the accessors expose without adding to the log.
 */
#pragma once

// A rendering API that records every call with its arguments and answers as a test sets it up.
// Header-only so that only the test programs that link the renderer core pull it in.

#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "fast/rendering/gfx_rendering_api.h"

namespace tavro_test {

// One log entry. The text is made at the time of the call, but `subject` is a bare pointer that
// owns nothing: compare it for identity at any time, and read through it only while the caller's
// object is still alive.
struct RecordedCall {
    std::string name;
    std::string arguments;          // comma-separated, in parameter order
    const void* subject = nullptr;  // the view or record passed by reference, when there is one

    // Gives the form tests compare against, such as "SelectTexture(0, 7)"; a call without logged
    // arguments gives empty parentheses.
    std::string Text() const { return name + "(" + arguments + ")"; }
};

// Unless a test sets an answer, bool operations answer as the base class where it has a body and
// succeed otherwise; handles and identifiers come from the public answer members below.
class RecordingGfxRenderingAPI : public Fast::GfxRenderingAPI {
public:
    // Answers of the operations that return something other than bool.
    std::string name = "Recording";
    int maxTextureSize = 4096;
    std::pair<bool, bool> clipParameters{true, true};
    // Creating a shader does not make it findable: the lookup answer is a separate member, so a
    // test that expects a later lookup to succeed sets both.
    Fast::ShaderProgram* createdShader = nullptr;
    Fast::ShaderProgram* lookedUpShader = nullptr;
    std::uint8_t shaderInputCount = 0;
    // The next identifier to hand out. It counts up with each creation and deletion never gives
    // one back, so a fresh object returns 1, then 2.
    std::uint32_t nextTexture = 1;
    int nextFramebuffer = 1;
    // Set this member to steer HasActiveFrame; Refuse and Accept have no effect on that query,
    // which does not consult the named answers.
    std::optional<bool> activeFrame;  // empty: the base answer
    // Filled by the test alone. QueuePicaCompletion does not append here, so queueing an
    // identifier does not by itself make it come back.
    std::vector<std::uint64_t> completions;
    std::uint16_t pixelDepth = 65535;
    void* framebufferTexture = nullptr;
    void* textureHandle = nullptr;
    std::optional<Fast::NativePicaBackendStats> stats;  // empty: the base answer
    // What an accepted CapturePicaColorTargets hands out; empty: the base answer.
    std::optional<std::vector<Fast::Renderer3ds::PicaRenderTargetColorSnapshot>> capturedColorTargets;
    // The last list RestorePicaColorTargets was given.
    std::vector<Fast::Renderer3ds::PicaRenderTargetColorSnapshot> restoredColorTargets;

    // The bool operation answers false, writing the reason to a non-null message.
    void Refuse(const std::string& operation, const std::string& reason) { mAnswers[operation] = {false, reason}; }
    // The bool operation answers true, also where the base class would refuse.
    void Accept(const std::string& operation) { mAnswers[operation] = {true, {}}; }

    // Refers to the live list, so later recorded calls show up in it and may invalidate iterators
    // and element references taken earlier.
    const std::vector<RecordedCall>& Calls() const { return mCalls; }
    std::vector<std::string> CallTexts() const {
        std::vector<std::string> texts;
        for (const RecordedCall& call : mCalls) texts.push_back(call.Text());
        return texts;
    }
    // For checks on the order of operations where the arguments do not matter.
    std::vector<std::string> CallNames() const {
        std::vector<std::string> names;
        for (const RecordedCall& call : mCalls) names.push_back(call.name);
        return names;
    }
    // Drops the log only; configured answers, identifier counters and stored render state stay, so
    // a test can clear after its setup and look at the next step alone.
    void ClearCalls() { mCalls.clear(); }

    // The base members, as the setters left them.
    const std::array<float, 4>& ClearColor() const { return mClearColor; }
    bool DepthTest() const { return mDepthTest; }
    bool DepthMask() const { return mDepthMask; }
    bool ZmodeDecal() const { return mZmodeDecal; }
    bool SrgbMode() const { return mSrgbMode; }
    float CurrentPrimDepth() const { return mCurrentPrimDepth; }
    // Order is test, mask, decal. SetDepthTestAndMask and SetZmodeDecal here leave these three
    // alone and change only the values behind DepthTest, DepthMask and ZmodeDecal.
    std::array<std::uint8_t, 3> AppliedDepthState() const { return {mAppliedDepthTest, mAppliedDepthMask, mAppliedDecal}; }
    Fast::FilteringMode TextureFilter() const { return mTextureFilter; }

    // The installed guest-memory callbacks.
    const Fast::Renderer3ds::PicaPhysicalMemoryReader& ReadPhysicalMemory() const { return mReadPhysicalMemory; }
    const Fast::Renderer3ds::PicaPhysicalMemoryWriter& WritePhysicalMemory() const { return mWritePhysicalMemory; }
    const Fast::Renderer3ds::PicaRawCopyRegistrar& RegisterRawCopies() const { return mRegisterRawCopies; }
    const Fast::Renderer3ds::PicaTransferInterruptSignal& SignalTransferInterrupt() const {
        return mSignalTransferInterrupt;
    }
    const Fast::Renderer3ds::PicaDeferredWriteFlush& FlushDeferredWrites() const { return mFlushDeferredWrites; }

    // PICA operations.
    bool PublishPicaCompositionSequence(const Fast::Renderer3ds::PicaCompositionSequenceView& sequence,
                                        std::string* error) override {
        // Logs the number of draws, not the draws themselves; a test that needs them goes through
        // `subject` while the sequence exists.
        Record("PublishPicaCompositionSequence", &sequence, sequence.schema_version, sequence.sequence_id,
               sequence.draws.size(), sequence.offscreen);
        // The base body gets the same `error` pointer, so its own message reaches the caller. It
        // runs only when no answer is set for this name.
        return Answer("PublishPicaCompositionSequence", error,
                      [&] { return PicaRenderBackend::PublishPicaCompositionSequence(sequence, error); });
    }
    bool SubmitPicaDraw(const Fast::Renderer3ds::PicaDrawView& draw, std::string* error) override {
        // No arguments are logged, so the text is "SubmitPicaDraw()" for every draw and `subject`
        // is what tells draws apart.
        Record("SubmitPicaDraw", &draw);
        return Answer("SubmitPicaDraw", error);
    }
    bool WantsPicaSequenceDrawPreparation(const Fast::Renderer3ds::PicaCompositionDrawReference& draw) const override {
        // Queries are logged as well, even though they are const; the call list is mutable for
        // that reason.
        Record("WantsPicaSequenceDrawPreparation", &draw);
        return AnswerWithoutMessage("WantsPicaSequenceDrawPreparation",
                                    [&] { return PicaRenderBackend::WantsPicaSequenceDrawPreparation(draw); });
    }
    bool PreparePicaSequenceDraw(const Fast::Renderer3ds::PicaDrawView& draw, std::string* error) override {
        Record("PreparePicaSequenceDraw", &draw);
        return Answer("PreparePicaSequenceDraw", error,
                      [&] { return PicaRenderBackend::PreparePicaSequenceDraw(draw, error); });
    }
    bool PicaSequenceDrawPreparationNeedsFragmentState() const override {
        Record("PicaSequenceDrawPreparationNeedsFragmentState", nullptr);
        return AnswerWithoutMessage("PicaSequenceDrawPreparationNeedsFragmentState",
                                    [&] { return PicaRenderBackend::PicaSequenceDrawPreparationNeedsFragmentState(); });
    }
    bool SubmitPicaDisplayTransfer(const Fast::Renderer3ds::PicaDisplayTransferView& transfer,
                                   std::string* error) override {
        // The completion identifier and the present flag are in the text, so the order of
        // transfers can be checked without keeping the views.
        Record("SubmitPicaDisplayTransfer", &transfer, transfer.completion_id, transfer.present);
        return Answer("SubmitPicaDisplayTransfer", error);
    }
    bool ClearPicaRenderTarget(std::uint64_t targetKey, std::uint32_t targetKeyWord, std::string* error) override {
        // Both key values appear in decimal, unlike shader identifiers, which are logged in
        // hexadecimal.
        Record("ClearPicaRenderTarget", nullptr, targetKey, targetKeyWord);
        return Answer("ClearPicaRenderTarget", error);
    }
    bool SubmitPicaMemoryFill(const Fast::Renderer3ds::PicaMemoryFillView& fill, std::string* error) override {
        Record("SubmitPicaMemoryFill", &fill);
        return Answer("SubmitPicaMemoryFill", error);
    }
    bool SetPinnedPicaTextureCopies(std::span<const Fast::Renderer3ds::PicaTextureCopyReference> copies,
                                    std::string* error) override {
        // For a span, `subject` is the address of its first element rather than of the span, and
        // may be null when the span is empty.
        Record("SetPinnedPicaTextureCopies", copies.data(), copies.size());
        return Answer("SetPinnedPicaTextureCopies", error,
                      [&] { return PicaRenderBackend::SetPinnedPicaTextureCopies(copies, error); });
    }
    bool CapturePicaTextureCache(std::vector<Fast::Renderer3ds::PicaTextureCacheEntrySnapshot>& out,
                                 std::string* error) override {
        Record("CapturePicaTextureCache", &out);
        return Answer("CapturePicaTextureCache", error,
                      [&] { return PicaRenderBackend::CapturePicaTextureCache(out, error); });
    }
    bool RestorePicaTextureCache(std::span<const Fast::Renderer3ds::PicaTextureCacheEntrySnapshot> entries,
                                 std::string* error) override {
        Record("RestorePicaTextureCache", entries.data(), entries.size());
        return Answer("RestorePicaTextureCache", error,
                      [&] { return PicaRenderBackend::RestorePicaTextureCache(entries, error); });
    }
    bool CapturePicaColorTargets(std::vector<Fast::Renderer3ds::PicaRenderTargetColorSnapshot>& out,
                                 std::string* error) override {
        // `subject` is the caller's output vector, which is logged before anything has been
        // written to it.
        Record("CapturePicaColorTargets", &out);
        const bool captured = Answer("CapturePicaColorTargets", error,
                                     [&] { return PicaRenderBackend::CapturePicaColorTargets(out, error); });
        // Runs after the answer and replaces whatever the base body wrote. A refusal leaves `out`
        // alone, so where the base body would refuse, setting the targets is not enough: the
        // operation has to be accepted too. The list is copied, so repeated captures hand out the
        // same targets.
        if (captured && capturedColorTargets) out = *capturedColorTargets;
        return captured;
    }
    bool RestorePicaColorTargets(std::span<const Fast::Renderer3ds::PicaRenderTargetColorSnapshot> snapshots,
                                 std::string* error) override {
        Record("RestorePicaColorTargets", snapshots.data(), snapshots.size());
        // Copied before the answer is worked out, so a test can see what was offered even when the
        // restore is refused, and after the caller's span is gone.
        restoredColorTargets.assign(snapshots.begin(), snapshots.end());
        return Answer("RestorePicaColorTargets", error,
                      [&] { return PicaRenderBackend::RestorePicaColorTargets(snapshots, error); });
    }
    // Answers as RestorePicaColorTargets is set to, as a backend's own query does; not recorded, so the
    // calls of a load stay those that change the renderer.
    bool CanRestorePicaColorTargets(Fast::Tavro::AntiAliasingMode mode, std::string* error) const override {
        // The lookup uses the restore operation's name on purpose: one Refuse or Accept steers
        // both the query and the restore, keeping them in agreement. An answer set under this
        // method's own name has no effect. Without an answer, the base class's query decides, not
        // its restore.
        return Answer("RestorePicaColorTargets", error,
                      [&] { return PicaRenderBackend::CanRestorePicaColorTargets(mode, error); });
    }
    bool CapturePicaPresentationState(Fast::Renderer3ds::PicaPresentationStateSnapshot& out,
                                      std::string* error) override {
        Record("CapturePicaPresentationState", &out);
        return Answer("CapturePicaPresentationState", error,
                      [&] { return PicaRenderBackend::CapturePicaPresentationState(out, error); });
    }
    bool RestorePicaPresentationState(const Fast::Renderer3ds::PicaPresentationStateSnapshot& snapshot,
                                      std::string* error) override {
        // Only the image count and whether a last transfer exists are logged, for example "2,
        // true".
        Record("RestorePicaPresentationState", &snapshot, snapshot.display_images.size(),
               snapshot.last_presented_transfer.has_value());
        return Answer("RestorePicaPresentationState", error,
                      [&] { return PicaRenderBackend::RestorePicaPresentationState(snapshot, error); });
    }
    bool QueuePicaCompletion(std::uint64_t completion, std::string* error) override {
        // The identifier is only logged here; the caller gets it back from TakePicaCompletions
        // only if the test put it in `completions`.
        Record("QueuePicaCompletion", nullptr, completion);
        return Answer("QueuePicaCompletion", error,
                      [&] { return PicaRenderBackend::QueuePicaCompletion(completion, error); });
    }
    std::vector<std::uint64_t> TakePicaCompletions() override {
        Record("TakePicaCompletions", nullptr);
        // Hands the list over and leaves an empty one behind, so each completion is delivered once
        // and a second call returns nothing until the test adds more.
        return std::exchange(completions, {});
    }
    bool ResetPicaState(std::string* error) override {
        Record("ResetPicaState", nullptr);
        return Answer("ResetPicaState", error, [&] { return PicaRenderBackend::ResetPicaState(error); });
    }
    bool PublishPicaFrameTemporalSample(const Fast::Renderer3ds::PicaFrameTemporalSample& sample) override {
        Record("PublishPicaFrameTemporalSample", &sample);
        // This operation has no message parameter, so a reason given to Refuse is dropped and only
        // the false result is seen.
        return AnswerWithoutMessage("PublishPicaFrameTemporalSample",
                                    [&] { return PicaRenderBackend::PublishPicaFrameTemporalSample(sample); });
    }

    // Legacy rendering operations.
    const char* GetName() override {
        Record("GetName", nullptr);
        // The pointer belongs to `name` and stops being valid when the test changes that string.
        return name.c_str();
    }
    int GetMaxTextureSize() override {
        Record("GetMaxTextureSize", nullptr);
        return maxTextureSize;
    }
    std::pair<bool, bool> GetClipParameters() override {
        Record("GetClipParameters", nullptr);
        return clipParameters;
    }
    // The program is passed twice: as `subject` for identity, and as an argument, which the text
    // shows only as "data" or "null".
    void UnloadShader(Fast::ShaderProgram* program) override { Record("UnloadShader", program, program); }
    void LoadShader(Fast::ShaderProgram* program) override { Record("LoadShader", program, program); }
    void ClearShaderCache() override { Record("ClearShaderCache", nullptr); }
    Fast::ShaderProgram* CreateAndLoadNewShader(std::uint64_t shaderId0, std::uint64_t shaderId1) override {
        // Hexadecimal keeps bit-packed identifiers readable: 26 and 0 are logged as "0x1a, 0x0".
        Record("CreateAndLoadNewShader", nullptr, Hex(shaderId0), Hex(shaderId1));
        // Null unless the test set a program, so code that uses the new shader at once needs one
        // configured first.
        return createdShader;
    }
    Fast::ShaderProgram* LookupShader(std::uint64_t shaderId0, std::uint64_t shaderId1) override {
        Record("LookupShader", nullptr, Hex(shaderId0), Hex(shaderId1));
        return lookedUpShader;
    }
    void ShaderGetInfo(Fast::ShaderProgram* program, std::uint8_t* inputCount, bool usedTextures[2]) override {
        Record("ShaderGetInfo", program, program);
        // Either output pointer may be null and is then skipped. A null program reports zero
        // inputs whatever `shaderInputCount` says.
        if (inputCount != nullptr) *inputCount = program != nullptr ? shaderInputCount : 0;
        // Both elements are written, so the caller never reads uninitialised flags; no shader here
        // reports using a texture.
        if (usedTextures != nullptr) usedTextures[0] = usedTextures[1] = false;
    }
    std::uint32_t NewTexture() override {
        Record("NewTexture", nullptr);
        return nextTexture++;
    }
    void SelectTexture(int unit, std::uint32_t texture) override { Record("SelectTexture", nullptr, unit, texture); }
    void UploadTexture(const std::uint8_t* rgba8, std::uint32_t width, std::uint32_t height) override {
        // The pixels are neither copied nor shown in the text. To check them, a test reads through
        // `subject` while the upload buffer still exists.
        Record("UploadTexture", rgba8, rgba8, width, height);
    }
    void SetSamplerParameters(int unit, bool linear, std::uint32_t wrapS, std::uint32_t wrapT) override {
        Record("SetSamplerParameters", nullptr, unit, linear, wrapS, wrapT);
    }
    bool UploadTextureMipLevel(std::uint32_t level, const std::uint8_t* rgba8, std::uint32_t width,
                               std::uint32_t height) override {
        Record("UploadTextureMipLevel", rgba8, level, rgba8, width, height);
        // With no answer set this succeeds, as the call without a fallback returns true.
        return AnswerWithoutMessage("UploadTextureMipLevel");
    }
    bool SetNativeSamplerParameters(int unit, const Fast::Renderer3ds::NativeSamplerState& s) override {
        // The text starts with the unit and then lists the sampler fields one by one, so a test
        // can compare the whole state after the caller's struct has gone.
        Record("SetNativeSamplerParameters", &s, unit, s.min_filter, s.mag_filter, s.wrap_s, s.wrap_t, s.lod_bias,
               s.min_level, s.max_level);
        return AnswerWithoutMessage("SetNativeSamplerParameters");
    }
    void SetDepthTestAndMask(bool depthTest, bool depthMask) override {
        Record("SetDepthTestAndMask", nullptr, depthTest, depthMask);
        // Stored as well as logged, so DepthTest and DepthMask show the latest values even after
        // ClearCalls.
        mDepthTest = depthTest;
        mDepthMask = depthMask;
    }
    void SetZmodeDecal(bool decal) override {
        Record("SetZmodeDecal", nullptr, decal);
        mZmodeDecal = decal;
    }
    void SetViewport(int x, int y, int width, int height) override { Record("SetViewport", nullptr, x, y, width, height); }
    void SetScissor(int x, int y, int width, int height) override { Record("SetScissor", nullptr, x, y, width, height); }
    void SetUseAlpha(bool useAlpha) override { Record("SetUseAlpha", nullptr, useAlpha); }
    bool SetNativeBlendState(const Fast::Renderer3ds::NativeBlendState& b) override {
        // The four constant colour components come last, after the equations and factors, all as
        // separate arguments.
        Record("SetNativeBlendState", &b, b.enabled, b.color_equation, b.alpha_equation, b.source_color_factor,
               b.destination_color_factor, b.source_alpha_factor, b.destination_alpha_factor, b.constant_color[0],
               b.constant_color[1], b.constant_color[2], b.constant_color[3]);
        return AnswerWithoutMessage("SetNativeBlendState");
    }
    bool SetNativeCullMode(Fast::Renderer3ds::NativeCullMode cullMode) override {
        Record("SetNativeCullMode", nullptr, cullMode);
        return AnswerWithoutMessage("SetNativeCullMode");
    }
    bool SetTavroNativeTransform(const float* columnMajor4x4) override {
        // The text tells only whether a matrix was given; its sixteen values have to be read
        // through `subject`.
        Record("SetTavroNativeTransform", columnMajor4x4, columnMajor4x4);
        return AnswerWithoutMessage("SetTavroNativeTransform");
    }
    bool DrawTrianglesCached(std::uint64_t key, std::uint64_t revision, const float* vertices,
                             std::uint64_t floatCount, std::uint64_t triangleCount) override {
        // Key and revision come first in the text, which lets a test tell a reused cache entry
        // from a changed one without looking at the vertices.
        Record("DrawTrianglesCached", vertices, key, revision, vertices, floatCount, triangleCount);
        return AnswerWithoutMessage("DrawTrianglesCached");
    }
    void DrawTriangles(float* vertices, std::uint64_t floatCount, std::uint64_t triangleCount) override {
        Record("DrawTriangles", vertices, vertices, floatCount, triangleCount);
    }
    void Init() override { Record("Init", nullptr); }
    void Shutdown() override { Record("Shutdown", nullptr); }
    void OnResize() override { Record("OnResize", nullptr); }
    void StartFrame() override { Record("StartFrame", nullptr); }
    bool HasActiveFrame() const override {
        Record("HasActiveFrame", nullptr);
        // The base query is an ordinary argument, so it is evaluated even when the test's value
        // wins.
        return activeFrame.value_or(GfxRenderingAPI::HasActiveFrame());
    }
    void EndFrame() override { Record("EndFrame", nullptr); }
    void FinishRender() override { Record("FinishRender", nullptr); }
    void WaitForIdle() override {
        // Logged before the base body runs, so any recorded operation that body might call on this
        // object would appear after this entry, in calling order.
        Record("WaitForIdle", nullptr);
        GfxRenderingAPI::WaitForIdle();
    }
    void ResumeFromBackground() override {
        Record("ResumeFromBackground", nullptr);
        GfxRenderingAPI::ResumeFromBackground();
    }
    int CreateFramebuffer() override {
        Record("CreateFramebuffer", nullptr);
        // A counter of its own, separate from textures: the first framebuffer and the first
        // texture of a fresh object are both 1.
        return nextFramebuffer++;
    }
    void UpdateFramebufferParameters(int framebuffer, std::uint32_t width, std::uint32_t height,
                                     std::uint32_t msaaLevel, bool invertY, bool renderTarget, bool hasDepth,
                                     bool canExtractDepth) override {
        Record("UpdateFramebufferParameters", nullptr, framebuffer, width, height, msaaLevel, invertY, renderTarget,
               hasDepth, canExtractDepth);
    }
    bool UpdateFramebufferParametersWithColorFormat(int framebuffer, std::uint32_t width, std::uint32_t height,
                                                    std::uint32_t msaaLevel, bool invertY, bool renderTarget,
                                                    bool hasDepth, bool canExtractDepth,
                                                    Fast::GfxFramebufferColorFormat colorFormat) override {
        // Logged under its own name, not as the variant without a format, so a test can tell which
        // of the two the caller chose. The format comes last, as a number.
        Record("UpdateFramebufferParametersWithColorFormat", nullptr, framebuffer, width, height, msaaLevel, invertY,
               renderTarget, hasDepth, canExtractDepth, colorFormat);
        return AnswerWithoutMessage("UpdateFramebufferParametersWithColorFormat");
    }
    bool SupportsTavroShadow2dR32uiPipeline() const override {
        Record("SupportsTavroShadow2dR32uiPipeline", nullptr);
        // Support queries answer true by default, so the code under test takes the supported path
        // unless the test refuses the query by name.
        return AnswerWithoutMessage("SupportsTavroShadow2dR32uiPipeline");
    }
    bool BindTavroShadow2dTexture(int framebuffer, std::uint32_t unit) override {
        Record("BindTavroShadow2dTexture", nullptr, framebuffer, unit);
        return AnswerWithoutMessage("BindTavroShadow2dTexture");
    }
    bool SetTavroShadow2dShaderParameters(std::uint32_t parameter, bool first, bool second) override {
        Record("SetTavroShadow2dShaderParameters", nullptr, parameter, first, second);
        return AnswerWithoutMessage("SetTavroShadow2dShaderParameters");
    }
    bool SupportsTavroPicaFogLut() const override {
        Record("SupportsTavroPicaFogLut", nullptr);
        return AnswerWithoutMessage("SupportsTavroPicaFogLut");
    }
    bool SetTavroPicaFogShaderParameters(const std::uint32_t* lut, std::uint64_t count, bool enabled,
                                         std::uint64_t revision) override {
        // The table's entries are not logged, only its presence, the count, the flag and the
        // revision.
        Record("SetTavroPicaFogShaderParameters", lut, lut, count, enabled, revision);
        return AnswerWithoutMessage("SetTavroPicaFogShaderParameters");
    }
    bool SetTavroPicaAlphaTestShaderParameters(bool enabled, std::uint32_t function, std::uint8_t reference) override {
        // `reference` is a byte but reads as a number in the text: 128 is logged as "128".
        Record("SetTavroPicaAlphaTestShaderParameters", nullptr, enabled, function, reference);
        return AnswerWithoutMessage("SetTavroPicaAlphaTestShaderParameters");
    }
    bool SupportsTavroPicaTexture2() const override {
        Record("SupportsTavroPicaTexture2", nullptr);
        return AnswerWithoutMessage("SupportsTavroPicaTexture2");
    }
    Fast::NativePicaBackendStats GetNativePicaBackendStats() const override {
        Record("GetNativePicaBackendStats", nullptr);
        // As with the active frame, the base statistics are fetched even when the test supplies
        // its own.
        return stats.value_or(GfxRenderingAPI::GetNativePicaBackendStats());
    }
    void SetNativePicaGeometryCacheEnabled(bool enabled) override {
        Record("SetNativePicaGeometryCacheEnabled", nullptr, enabled);
        // The base class still receives the switch, so state it keeps for this setting follows the
        // calls.
        GfxRenderingAPI::SetNativePicaGeometryCacheEnabled(enabled);
    }
    bool StartTavroShadow2dDepthEncodePass(int framebuffer, std::uint32_t parameter) override {
        Record("StartTavroShadow2dDepthEncodePass", nullptr, framebuffer, parameter);
        // Refusing this start does not affect the matching end or the encoded draws; each is
        // logged or answered on its own, with no check that they are paired.
        return AnswerWithoutMessage("StartTavroShadow2dDepthEncodePass");
    }
    void EndTavroShadow2dDepthEncodePass() override { Record("EndTavroShadow2dDepthEncodePass", nullptr); }
    bool DrawTavroShadow2dDepthEncodedTriangles(float* vertices, std::uint64_t floatCount,
                                                std::uint64_t triangleCount) override {
        Record("DrawTavroShadow2dDepthEncodedTriangles", vertices, vertices, floatCount, triangleCount);
        return AnswerWithoutMessage("DrawTavroShadow2dDepthEncodedTriangles");
    }
    void StartDrawToFramebuffer(int framebuffer, float noiseScale) override {
        // Floats are written with the stream's default six significant digits, so 0.5 gives "0.5"
        // and 1.0 gives "1".
        Record("StartDrawToFramebuffer", nullptr, framebuffer, noiseScale);
    }
    void CopyFramebuffer(int destination, int source, int sourceX0, int sourceY0, int sourceX1, int sourceY1,
                         int destinationX0, int destinationY0, int destinationX1, int destinationY1) override {
        // Destination precedes source in the identifiers, while the source rectangle precedes the
        // destination rectangle; expected texts have to follow that mix.
        Record("CopyFramebuffer", nullptr, destination, source, sourceX0, sourceY0, sourceX1, sourceY1, destinationX0,
               destinationY0, destinationX1, destinationY1);
    }
    void SetClearColor(float r, float g, float b, float a) override {
        Record("SetClearColor", nullptr, r, g, b, a);
        // Needed for ClearFramebuffer, which logs the colour held by the base class; without this
        // call it would not follow the caller's colour.
        GfxRenderingAPI::SetClearColor(r, g, b, a);
    }
    // Also records the colour the clear uses.
    void ClearFramebuffer(bool color, bool depth) override {
        // The number of arguments depends on the flag: six when colour is cleared, two otherwise.
        // A depth-only clear gives "false, true", so its expected text does not depend on a colour
        // that plays no part.
        if (color) {
            Record("ClearFramebuffer", nullptr, color, depth, mClearColor[0], mClearColor[1], mClearColor[2],
                   mClearColor[3]);
        } else {
            Record("ClearFramebuffer", nullptr, color, depth);
        }
    }
    void ClearDepthRegion(int x, int y, int width, int height) override {
        Record("ClearDepthRegion", nullptr, x, y, width, height);
        GfxRenderingAPI::ClearDepthRegion(x, y, width, height);
    }
    void ReadFramebufferToCPU(int framebuffer, std::uint32_t width, std::uint32_t height,
                              std::uint16_t* pixels) override {
        // The caller's buffer is left as it was; a test that needs particular pixels fills the
        // buffer beforehand.
        Record("ReadFramebufferToCPU", pixels, framebuffer, width, height, pixels);
    }
    bool ReadFramebufferRgb8ToCPU(std::uint32_t width, std::uint32_t height, std::uint8_t* rgb) override {
        Record("ReadFramebufferRgb8ToCPU", rgb, width, height, rgb);
        // Accepting this operation returns true without running the base body, so `rgb` then keeps
        // its earlier contents.
        return AnswerWithoutMessage("ReadFramebufferRgb8ToCPU",
                                    [&] { return GfxRenderingAPI::ReadFramebufferRgb8ToCPU(width, height, rgb); });
    }
    void ResolveMSAAColorBuffer(int target, int source) override {
        Record("ResolveMSAAColorBuffer", nullptr, target, source);
    }
    Fast::PixelDepthMap GetPixelDepth(int framebuffer, const std::set<std::pair<float, float>>& points) override {
        Record("GetPixelDepth", &points, framebuffer, points.size());
        Fast::PixelDepthMap depths;
        // Each requested point gets the same depth, and an empty set gives an empty map. The text
        // holds only the number of points.
        for (const auto& point : points) depths.emplace(point, pixelDepth);
        return depths;
    }
    void* GetFramebufferTextureId(int framebuffer) override {
        Record("GetFramebufferTextureId", nullptr, framebuffer);
        return framebufferTexture;
    }
    void SelectTextureFb(int framebuffer) override { Record("SelectTextureFb", nullptr, framebuffer); }
    void DeleteTexture(std::uint32_t texture) override { Record("DeleteTexture", nullptr, texture); }
    void SetTextureFilter(Fast::FilteringMode mode) override {
        Record("SetTextureFilter", nullptr, mode);
        // Kept in this class's own member, so the logged GetTextureFilter and the unlogged
        // TextureFilter return the same value.
        mTextureFilter = mode;
    }
    Fast::FilteringMode GetTextureFilter() override {
        Record("GetTextureFilter", nullptr);
        return mTextureFilter;
    }
    void SetSrgbMode() override {
        Record("SetSrgbMode", nullptr);
        // One-way: no method of this class turns the mode off again, and ClearCalls does not touch
        // it.
        mSrgbMode = true;
    }
    void* GetTextureById(int texture) override {
        Record("GetTextureById", nullptr, texture);
        return textureHandle;
    }
    void SetCurrentPrimDepth(float depth) override {
        Record("SetCurrentPrimDepth", nullptr, depth);
        mCurrentPrimDepth = depth;
    }

private:
    // A configured result for one operation. The reason matters only for a refusal and stays empty
    // for an accepted operation.
    struct BoolAnswer {
        bool result = true;
        std::string reason;
    };

    // Returns a string, so Record writes it unchanged. There is no zero padding: 0 gives "0x0".
    static std::string Hex(std::uint64_t value) {
        std::ostringstream text;
        text << "0x" << std::hex << value;
        return text.str();
    }

    // Turns one argument into text that is the same in each run, choosing the form by static type
    // at compile time. The branches that are not chosen are discarded for that type, so the plain
    // output at the end need not compile for scoped enumerations.
    template <typename Value>
    static void Describe(std::ostringstream& text, const Value& value) {
        if constexpr (std::is_same_v<Value, bool>) {
            text << (value ? "true" : "false");
        } else if constexpr (std::is_enum_v<Value>) {
            // Enumerations appear as their numeric value, so expected texts have to use numbers
            // rather than enumerator names.
            text << static_cast<std::uint64_t>(value);
        } else if constexpr (std::is_same_v<Value, std::uint8_t>) {
            // A stream would print a byte as a character: 65 would come out as "A".
            text << static_cast<unsigned>(value);
        } else if constexpr (std::is_pointer_v<Value>) {
            // Addresses vary between runs, so only their presence is written; identity is left to
            // `subject`.
            text << (value == nullptr ? "null" : "data");
        } else {
            text << value;
        }
    }

    // Builds the argument text and appends the entry. It is const, with a mutable list behind it,
    // so const overrides can use it too.
    template <typename... Arguments>
    void Record(const char* call, const void* subject, const Arguments&... arguments) const {
        std::ostringstream text;
        // Empty for the first argument and ", " from then on: values 0 and 7 give "0", then ", 7".
        // With no arguments the variable is never read, which is why it is marked as possibly
        // unused.
        [[maybe_unused]] const char* separator = "";
        ((text << separator, Describe(text, arguments), separator = ", "), ...);
        mCalls.push_back({call, text.str(), subject});
    }

    // For operations without a base body to ask: unconfigured means success.
    bool Answer(const std::string& operation, std::string* error) const {
        return Answer(operation, error, [] { return true; });
    }
    // Decides the result of a bool operation: an answer set by the test wins, otherwise `fallback`
    // is called. The fallback is a callable rather than a value so that the base body, with its
    // side effects and message, does not run when an answer is set.
    template <typename Fallback>
    bool Answer(const std::string& operation, std::string* error, Fallback fallback) const {
        const auto answer = mAnswers.find(operation);
        if (answer == mAnswers.end()) return fallback();
        // The message is written only on refusal and only through a non-null pointer; an accepted
        // operation leaves the caller's string as it was.
        if (!answer->second.result && error != nullptr) *error = answer->second.reason;
        return answer->second.result;
    }
    // Passes a null message pointer on, so the configured reason has nowhere to go.
    bool AnswerWithoutMessage(const std::string& operation) const { return Answer(operation, nullptr); }
    template <typename Fallback>
    bool AnswerWithoutMessage(const std::string& operation, Fallback fallback) const {
        return Answer(operation, nullptr, fallback);
    }

    // In call order. Mutable because const queries append to it as well.
    mutable std::vector<RecordedCall> mCalls;
    // Keyed by the exact method name passed to Answer; a name that matches no operation is stored
    // without complaint and changes nothing. Setting an answer again replaces the earlier one, and
    // there is no way to remove one.
    std::map<std::string, BoolAnswer> mAnswers;
    // The filter reported until the first SetTextureFilter call.
    Fast::FilteringMode mTextureFilter = Fast::FilteringMode::ThreePoint;
};

}  // namespace tavro_test
