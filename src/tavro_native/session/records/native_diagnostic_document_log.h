#pragma once

// A bounded log of JSON documents for the run's diagnostics, kept out of line so its users need only
// the forward declarations of the JSON library.

#include <cstddef>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace TavroA32Window {

// The most recent documents, oldest first: appending to a full log drops its first document.
class NativeDiagnosticDocumentLog {
public:
    explicit NativeDiagnosticDocumentLog(std::size_t capacity);
    ~NativeDiagnosticDocumentLog();
    NativeDiagnosticDocumentLog(const NativeDiagnosticDocumentLog&);
    NativeDiagnosticDocumentLog& operator=(const NativeDiagnosticDocumentLog&);
    NativeDiagnosticDocumentLog(NativeDiagnosticDocumentLog&&) noexcept;
    NativeDiagnosticDocumentLog& operator=(NativeDiagnosticDocumentLog&&) noexcept;

    void Append(nlohmann::json document);
    std::size_t Size() const;
    std::size_t Capacity() const { return capacity_; }
    const nlohmann::json& At(std::size_t index) const;
    // A JSON array of the documents, for the run summary.
    nlohmann::json ToJson() const;
    // The documents moved out as a JSON array, oldest first; the log is left empty.
    nlohmann::json TakeJson();
    void Clear();

private:
    std::size_t capacity_;
    std::vector<nlohmann::json> documents_;
};

}  // namespace TavroA32Window
