/*
 * Keeps the documents in a vector in arrival order, with the oldest at index 0, and bounds it in
 * Append, the one method that adds to it. ToJson copies the contents and leaves the log as it was,
 * while TakeJson drains them.
 */
#include "tavro_native/session/records/native_diagnostic_document_log.h"

#include <nlohmann/json.hpp>

namespace TavroA32Window {

NativeDiagnosticDocumentLog::NativeDiagnosticDocumentLog(std::size_t capacity) : capacity_(capacity) {
    documents_.reserve(capacity_);
}

// These are defaulted here because the vector needs the complete JSON type to copy or destroy its
// elements.
NativeDiagnosticDocumentLog::~NativeDiagnosticDocumentLog() = default;
NativeDiagnosticDocumentLog::NativeDiagnosticDocumentLog(const NativeDiagnosticDocumentLog&) = default;
NativeDiagnosticDocumentLog& NativeDiagnosticDocumentLog::operator=(const NativeDiagnosticDocumentLog&) = default;
NativeDiagnosticDocumentLog::NativeDiagnosticDocumentLog(NativeDiagnosticDocumentLog&&) noexcept = default;
NativeDiagnosticDocumentLog& NativeDiagnosticDocumentLog::operator=(NativeDiagnosticDocumentLog&&) noexcept = default;

void NativeDiagnosticDocumentLog::Append(nlohmann::json document) {
    // Without this return, a zero capacity would reach the erase below with an empty vector, which
    // is undefined.
    if (capacity_ == 0) return;
    // Erasing the front shifts every remaining document down one place, so a full log pays for its
    // whole length on each append.
    if (documents_.size() >= capacity_) documents_.erase(documents_.begin());
    documents_.push_back(std::move(document));
}

std::size_t NativeDiagnosticDocumentLog::Size() const { return documents_.size(); }

// An index at or past Size() throws std::out_of_range.
const nlohmann::json& NativeDiagnosticDocumentLog::At(std::size_t index) const { return documents_.at(index); }

nlohmann::json NativeDiagnosticDocumentLog::ToJson() const {
    nlohmann::json array = nlohmann::json::array();
    for (const nlohmann::json& document : documents_) array.push_back(document);
    return array;
}

nlohmann::json NativeDiagnosticDocumentLog::TakeJson() {
    nlohmann::json array = nlohmann::json::array();
    for (nlohmann::json& document : documents_) array.push_back(std::move(document));
    // Moving from the elements leaves them in the vector as nulls, so they must be cleared to
    // empty the log.
    documents_.clear();
    return array;
}

void NativeDiagnosticDocumentLog::Clear() { documents_.clear(); }

}  // namespace TavroA32Window
