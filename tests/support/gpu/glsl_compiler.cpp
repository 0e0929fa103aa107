/*
 * Turns GLSL text into SPIR-V words, or into a validator's exit code and log, by writing the
 * source to a temporary directory and running glslangValidator through the shell. CompileGlsl
 * looks first in a process-wide list of recent results, runs the tool on a miss and throws with
 * the log when compilation fails. The RunGlslangValidator functions bypass that list and return a
 * failed compile to the caller as a result.
 */
#include "tavro_test/glsl_compiler.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>

#include "tavro_test/temp_dir.h"

namespace tavro_test {
namespace {

// The validator picks the shader stage from the file extension.
const char* Extension(GlslStage stage) {
  switch (stage) {
    case GlslStage::Vertex: return ".vert";
    case GlslStage::Fragment: return ".frag";
    case GlslStage::Compute: return ".comp";
  }
  return ".frag";
}

// Single quotes around an argument for /bin/sh.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // The shell has no escape inside single quotes, so the quote is closed, an escaped one added
      // and the quoting reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Runs the validator in `dir` on `source`; the SPIR-V goes to dir/shader.spv.
GlslangValidatorResult Run(const TempDir& dir, std::string_view source, GlslStage stage,
                           const std::vector<std::string>& arguments, bool spirv = true) {
  const std::filesystem::path path = dir.Path() / (std::string("shader") + Extension(stage));
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // validator opens it.
  std::ofstream(path, std::ios::binary) << source;
  std::string command = Quote(TAVRO_GLSLANG_VALIDATOR);
  if (spirv) command += " -V --target-env vulkan1.2";
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  if (spirv) command += " -o " + Quote((dir.Path() / "shader.spv").string());
  command += " " + Quote(path.string()) + " 2>&1";

  GlslangValidatorResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("glslangValidator could not be started");
  std::array<char, 4096> buffer{};
  std::size_t read = 0;
  while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), read);
  const int status = pclose(pipe);
  // The value -1 marks a shell that did not exit normally, such as one ended by a signal.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::vector<std::uint32_t> CompileUncached(std::string_view source, GlslStage stage, std::string_view name) {
  TempDir dir;
  const GlslangValidatorResult result = Run(dir, source, stage, {});
  if (result.exit_code != 0) {
    throw std::runtime_error("GLSL compilation of " + std::string(name) + " failed: " + result.output);
  }
  // Opening at the end makes tellg return the file size.
  std::ifstream file(dir.Path() / "shader.spv", std::ios::binary | std::ios::ate);
  const auto size = static_cast<std::size_t>(file.tellg());
  // SPIR-V consists of 32-bit words: 12 bytes give 3 words, while 10 bytes are rejected.
  if (!file || size == 0 || size % sizeof(std::uint32_t) != 0) {
    throw std::runtime_error("GLSL compilation of " + std::string(name) + " wrote no SPIR-V");
  }
  std::vector<std::uint32_t> words(size / sizeof(std::uint32_t));
  file.seekg(0);
  file.read(reinterpret_cast<char*>(words.data()), static_cast<std::streamsize>(size));
  return words;
}

// The SPIR-V of the texts compiled lately: tests that draw one generated program in several ways
// compile each text once. Bounded, so a corpus sweep does not keep every program it compiled.
class CompiledTexts {
 public:
  bool Find(std::string_view source, GlslStage stage, std::vector<std::uint32_t>& words) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& entry : entries_) {
      if (entry.stage == stage && entry.source == source) {
        // Copied while the lock is held, so a later eviction cannot touch the caller's words.
        words = entry.words;
        return true;
      }
    }
    return false;
  }
  void Add(std::string_view source, GlslStage stage, const std::vector<std::uint32_t>& words) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The entry added first goes first; a hit in Find does not renew an entry.
    if (entries_.size() == kCapacity) entries_.pop_front();
    entries_.push_back({std::string(source), stage, words});
  }

 private:
  static constexpr std::size_t kCapacity = 64;
  struct Entry {
    std::string source;
    GlslStage stage;
    std::vector<std::uint32_t> words;
  };
  std::mutex mutex_;
  std::deque<Entry> entries_;
};

CompiledTexts& Compiled() {
  static CompiledTexts compiled;
  return compiled;
}

}  // namespace

std::vector<std::uint32_t> CompileGlsl(std::string_view source, GlslStage stage, std::string_view name) {
  std::vector<std::uint32_t> words;
  // The lock is not held while compiling, so two threads that miss on the same text both compile
  // and add it; Find then returns the first match. The name is not part of the key, as it appears
  // only in error messages. A failed compile throws before Add, so it is tried again on the next
  // call.
  if (Compiled().Find(source, stage, words)) return words;
  words = CompileUncached(source, stage, name);
  Compiled().Add(source, stage, words);
  return words;
}

GlslangValidatorResult RunGlslangValidator(std::string_view source, GlslStage stage,
                                           const std::vector<std::string>& arguments) {
  TempDir dir;
  return Run(dir, source, stage, arguments);
}

GlslangValidatorResult RunGlslangValidatorForOpenGl(std::string_view source, GlslStage stage) {
  TempDir dir;
  return Run(dir, source, stage, {}, false);
}

}  // namespace tavro_test
