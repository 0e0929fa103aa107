#include "vorn/config/Config.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <limits>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "platform/unreadable_file.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

using json = nlohmann::json;

struct Config::Documents {
    // The document as a tree: while no flat copy is held it is the working copy, in the form the flat
    // copy would rebuild (an empty block below the root a null leaf). A large file then costs one tree,
    // where a flat copy beside it took as much again (every leaf also kept under its whole pointer).
    json nested = json::object();
    // The flat copy, held only once a change needed its rules (a numbered segment below a list, an
    // escaped segment); a block stored or removed drops it again.
    bool flatHeld = false;
    json flattened = json::object();
    // While the flat copy is held: whether `nested` is the tree of `flattened`.
    bool nestedCurrent = true;
    // A setter put a leaf below a list: its indices then depend on the number of leaves, which each
    // new leaf changes, so new leaves rebuild the tree.
    bool looseIndices = false;
    // The pointers of the non-empty arrays of the tree last flattened. A pointer segment that looks
    // like a number is an array index only below one of these; anywhere else it is a member name.
    std::set<std::string> arrays;
    // The file on disk could not be read: the first save keeps it under another name first.
    bool unreadable = false;

    // Makes the flat copy of the tree and keeps both from now on.
    void HoldFlat();
    // The tree stands alone again, the flat copy dropped: only where the tree is in the form the flat
    // copy rebuilds (after a whole flatten).
    void DropFlat();
    // A leaf set, erased or read on the tree alone; false when the flat copy's rules are needed.
    bool SetInTree(const std::string& pointer, json& value);
    bool EraseInTree(const std::string& pointer);
    bool LeafInTree(const std::string& pointer, const json** leaf);
};

namespace {

// Deeper files are refused as unreadable: serialising and copying a tree recurse once per level.
constexpr int kMaxNesting = 256;

// The whole file as it is on disk; throws naming the file when it cannot be read.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open " + path + ": " + std::generic_category().message(errno));
    std::string text;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    if (size > 0) text.reserve(static_cast<std::size_t>(size));
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) throw std::runtime_error("cannot read " + path + ": " + std::generic_category().message(errno));
    return text;
}

// Whether the text opens more than `limit` arrays and objects inside one another, looked at in one
// pass before the parse: the parser's own per-value hook costs time in the size of each enclosing
// array, so a long list of small objects took minutes.
bool NestedDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

std::vector<std::string> SplitKey(const std::string& key) { return StringHelper::Split(key, std::string(".")); }

// Well-formed UTF-8: no overlong form, surrogate or code point above U+10FFFF.
bool ValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

// The first text of the value (a member name or a string) that is not well-formed UTF-8, if any.
const std::string* FirstInvalidText(const json& value) {
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        return ValidUtf8(text) ? nullptr : &text;
    }
    if (value.is_object()) {
        for (const auto& [name, member] : value.items()) {
            if (!ValidUtf8(name)) return &name;
            if (const std::string* bad = FirstInvalidText(member)) return bad;
        }
    } else if (value.is_array()) {
        for (const json& element : value) {
            if (const std::string* bad = FirstInvalidText(element)) return bad;
        }
    }
    return nullptr;
}

bool IsArrayIndex(const std::string& token) {
    if (token.empty() || token.size() > 9) return false;
    if (token.size() > 1 && token[0] == '0') return false;
    return StringHelper::HasOnlyDigits(token);
}

std::string EscapePointerToken(std::string token) {
    StringHelper::ReplaceOriginal(token, "~", "~0");
    StringHelper::ReplaceOriginal(token, "/", "~1");
    return token;
}

std::string UnescapePointerToken(std::string token) {
    StringHelper::ReplaceOriginal(token, "~1", "/");
    StringHelper::ReplaceOriginal(token, "~0", "~");
    return token;
}

// The library's flatten, also noting where the arrays are: its unflatten turns every member named
// "0" into an array, so {"W":{"0":"a","5":"b"}} would come back as an array of six.
void FlattenInto(const json& value, const std::string& pointer, json& flat, std::set<std::string>& arrays) {
    if (value.is_array() && !value.empty()) {
        arrays.insert(pointer);
        for (std::size_t i = 0; i < value.size(); ++i) {
            FlattenInto(value[i], pointer + '/' + std::to_string(i), flat, arrays);
        }
    } else if (value.is_object() && !value.empty()) {
        for (const auto& [key, member] : value.items()) {
            FlattenInto(member, pointer + '/' + EscapePointerToken(key), flat, arrays);
        }
    } else {
        // An empty block is a null leaf; an empty list stays one, as the player wrote it.
        flat[pointer] = value.is_object() ? json() : value;
    }
}

json Flatten(const json& tree, std::set<std::string>& arrays) {
    arrays.clear();
    // The library flattens an empty root object to a null leaf named "": the other half of Unflatten.
    if (tree.is_object() && tree.empty()) return json::object();
    json flat = json::object();
    FlattenInto(tree, "", flat, arrays);
    return flat;
}

// An array that must take a member name becomes an object keeping its elements under their indices.
void MakeObject(json& value) {
    if (value.is_object()) return;
    json object = json::object();
    if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) object[std::to_string(i)] = std::move(value[i]);
    }
    value = std::move(object);
}

// Numbered segments index only the arrays the tree had, and never beyond the number of leaves
// (each element gives at least one), so no leaf sizes an allocation. Two leaves that disagree
// about a place ("/A" a number, "/A/B" a leaf below it), which setters can produce, never fail:
// the later leaf replaces what is in its way.
json Unflatten(const json& flat, const std::set<std::string>& arrays) {
    // An empty document is an empty object (the library would give null, saved as "null").
    if (!flat.is_object() || flat.empty()) return json::object();
    json result;
    for (const auto& [pointer, leaf] : flat.items()) {
        if (!pointer.empty() && pointer[0] != '/') continue;
        json* at = &result;
        std::string prefix;
        if (!pointer.empty()) {
            for (const std::string& raw : StringHelper::Split(pointer.substr(1), std::string("/"))) {
                const std::string token = UnescapePointerToken(raw);
                const bool index = (at->is_null() || at->is_array()) && arrays.contains(prefix) &&
                                   IsArrayIndex(token) && std::stoul(token) < flat.size();
                prefix += '/';
                prefix += raw;
                if (index) {
                    if (at->is_null()) *at = json::array();
                    at = &(*at)[std::stoul(token)];
                } else {
                    MakeObject(*at);
                    at = &(*at)[token];
                }
            }
        }
        *at = leaf;
    }
    return result;
}

// Every empty block at or below `value` a null leaf, as a flatten and rebuild leave it.
void EmptyBlocksToNull(json& value) {
    if (value.is_object() && value.empty()) {
        value = nullptr;
    } else if (value.is_structured()) {
        for (json& member : value) EmptyBlocksToNull(member);
    }
}

// The segments of a pointer the tree can follow as it stands: no escaped segment, whose meaning only
// the flat copy's spelling keeps.
bool PlainTokens(const std::string& pointer, std::vector<std::string>& tokens) {
    if (pointer.empty() || pointer[0] != '/' || pointer.find('~') != std::string::npos) return false;
    tokens = StringHelper::Split(pointer.substr(1), std::string("/"));
    return true;
}

bool IsList(const json& value) { return value.is_array() && !value.empty(); }

bool ContainsList(const json& value) {
    if (IsList(value)) return true;
    if (value.is_object()) {
        for (const json& member : value) {
            if (ContainsList(member)) return true;
        }
    }
    return false;
}

// The member a stored block took the place of, put back when the block is refused.
struct BlockUndo {
    json* parent = nullptr;
    std::string name;
    std::optional<json> previous;

    void Note(json& object, const std::string& member) {
        if (parent != nullptr) return;
        parent = &object;
        name = member;
        const auto found = object.find(member);
        if (found != object.end()) previous = std::move(*found);
    }
    void Restore() {
        if (parent == nullptr) return;
        if (previous) {
            (*parent)[name] = std::move(*previous);
        } else {
            parent->erase(name);
        }
    }
};

// SetNestedConfigBlock, noting in `undo` (when given) the first member it replaced or made; the value
// stored, or none for a refused key.
json* PutBlock(json& root, std::string_view key, json value, BlockUndo* undo) {
    if (key.empty()) return nullptr;
    if (key.back() == '.') key.remove_suffix(1);
    const std::vector<std::string_view> segments = StringHelper::Split(key, std::string("."));
    for (const std::string_view segment : segments) {
        if (segment.empty()) return nullptr;
    }
    if (!root.is_object()) root = json::object();
    json* at = &root;
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        const std::string name(segments[i]);
        const auto found = at->find(name);
        if (found != at->end() && found->is_object()) {
            at = &*found;
            continue;
        }
        if (undo != nullptr) undo->Note(*at, name);
        json& member = (*at)[name];
        member = json::object();
        at = &member;
    }
    const std::string name(segments.back());
    if (undo != nullptr) undo->Note(*at, name);
    json& member = (*at)[name];
    member = std::move(value);
    return &member;
}

// Text kept in pieces of about kPieceBytes: a large document's text grows without the copy a single
// string makes each time it outgrows its room, which held twice the text for a moment.
class TextPieces {
public:
    TextPieces& operator+=(std::string_view text) {
        Room(text.size()).append(text);
        return *this;
    }
    TextPieces& operator+=(char c) {
        Room(1).push_back(c);
        return *this;
    }
    void append(std::size_t count, char c) { Room(count).append(count, c); }
    const std::vector<std::string>& Pieces() const { return mPieces; }

private:
    static constexpr std::size_t kPieceBytes = 256 * 1024;

    std::string& Room(std::size_t bytes) {
        if (mPieces.empty() || (!mPieces.back().empty() && mPieces.back().size() + bytes > kPieceBytes)) {
            mPieces.emplace_back().reserve(std::max(bytes, kPieceBytes));
        }
        return mPieces.back();
    }

    std::vector<std::string> mPieces;
};

// The widest line an element of a list is written on whole.
constexpr std::size_t kListLineWidth = 120;

std::string Compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// JSON indented by 4 spaces, as a player reads and edits it, but an element of a list that fits on a line
// of kListLineWidth stays on one: a long list of small objects (a hand-made grass-source list) is stored
// at about its own size, where a member a line made it more than twice as large.
void WriteIndented(const json& value, std::size_t depth, TextPieces& out) {
    const bool object = value.is_object();
    if ((!object && !value.is_array()) || value.empty()) {
        out += Compact(value);
        return;
    }
    const std::string inner((depth + 1) * 4, ' ');
    out += object ? "{\n" : "[\n";
    bool first = true;
    const auto next = [&] {
        if (!first) out += ",\n";
        first = false;
        out += inner;
    };
    if (object) {
        for (const auto& [name, member] : value.items()) {
            next();
            out += Compact(json(name));
            out += ": ";
            WriteIndented(member, depth + 1, out);
        }
    } else {
        for (const json& element : value) {
            next();
            const std::string line = element.is_structured() ? Compact(element) : std::string();
            if (!line.empty() && inner.size() + line.size() < kListLineWidth) {
                out += line;
            } else {
                WriteIndented(element, depth + 1, out);
            }
        }
    }
    out += '\n';
    out.append(depth * 4, ' ');
    out += object ? '}' : ']';
}

// The tree's node at a pointer the flat copy names, walking members only (an array on the way, whose
// indices follow the flat copy's rules, gives none); the parent objects passed are noted.
json* MemberAt(json& tree, const std::string& pointer, std::vector<std::pair<json*, std::string>>* path) {
    if (pointer.empty() || pointer[0] != '/') return nullptr;
    json* at = &tree;
    for (const std::string& raw : StringHelper::Split(pointer.substr(1), std::string("/"))) {
        if (!at->is_object()) return nullptr;
        const std::string token = UnescapePointerToken(raw);
        const auto found = at->find(token);
        if (found == at->end()) return nullptr;
        if (path != nullptr) path->emplace_back(at, token);
        at = &*found;
    }
    return at;
}

// Whether any folder above the pointer is a leaf of the flat copy too (two leaves that disagree about
// a place): the tree then depends on their order, and only a rebuild gives it.
bool AncestorIsLeaf(const json& flat, const std::string& pointer) {
    for (std::size_t slash = pointer.rfind('/'); slash != std::string::npos && slash > 0;
         slash = pointer.rfind('/', slash - 1)) {
        if (flat.contains(pointer.substr(0, slash))) return true;
    }
    return false;
}

}  // namespace

void Config::Documents::HoldFlat() {
    if (flatHeld) return;
    flattened = Flatten(nested, arrays);
    nestedCurrent = true;
    looseIndices = false;
    flatHeld = true;
}

void Config::Documents::DropFlat() {
    flattened = json::object();
    arrays.clear();
    nestedCurrent = true;
    looseIndices = false;
    flatHeld = false;
}

// Below objects only. What is in the way (a leaf above the new one, a block where it goes) is replaced
// whole, as dropping its leaves from the flat copy does; a list in it has indices only the flat copy
// keeps, so the copy is made first. Nothing changes before a false.
bool Config::Documents::SetInTree(const std::string& pointer, json& value) {
    std::vector<std::string> tokens;
    if (!PlainTokens(pointer, tokens)) return false;
    json* at = &nested;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const bool last = i + 1 == tokens.size();
        const auto found = at->find(tokens[i]);
        if (found != at->end() && !last && found->is_object() && !found->empty()) {
            at = &*found;
            continue;
        }
        if (found != at->end() && ContainsList(*found)) return false;
        json& member = (*at)[tokens[i]];
        if (last) {
            member = std::move(value);
            return true;
        }
        member = json::object();
        at = &member;
    }
    return false;
}

bool Config::Documents::EraseInTree(const std::string& pointer) {
    std::vector<std::string> tokens;
    if (!PlainTokens(pointer, tokens)) return false;
    std::vector<std::pair<json*, std::string>> path;
    json* at = &nested;
    for (const std::string& token : tokens) {
        // A leaf on the way holds nothing below it.
        if (!at->is_object()) return !IsList(*at);
        const auto found = at->find(token);
        if (found == at->end()) return true;
        path.emplace_back(at, token);
        at = &*found;
    }
    // A block is no leaf.
    if (at->is_structured() && !at->empty()) return true;
    // Folders left empty are gone from a rebuilt tree too: the flat copy keeps no empty folder.
    for (auto step = path.rbegin(); step != path.rend(); ++step) {
        step->first->erase(step->second);
        if (!step->first->empty() || step->first == &nested) break;
    }
    return true;
}

bool Config::Documents::LeafInTree(const std::string& pointer, const json** leaf) {
    *leaf = nullptr;
    std::vector<std::string> tokens;
    if (!PlainTokens(pointer, tokens)) return false;
    const json* at = &nested;
    for (const std::string& token : tokens) {
        if (!at->is_object()) return !IsList(*at);
        const auto found = at->find(token);
        if (found == at->end()) return true;
        at = &*found;
    }
    if (!at->is_structured() || at->empty()) *leaf = at;
    return true;
}

const json& Config::Tree() {
    if (!mDocuments->nestedCurrent) {
        mDocuments->nested = Unflatten(mDocuments->flattened, mDocuments->arrays);
        mDocuments->nestedCurrent = true;
    }
    return mDocuments->nested;
}

namespace {

// A value set where the file held a block, or below a value, takes its place whole: leaves of the block
// (or the value on the way) left in the flat copy would be written back around it, and the file would
// keep what was replaced. Whether any was dropped.
bool DropLeavesAround(json& flat, const std::string& pointer) {
    json::object_t& leaves = flat.get_ref<json::object_t&>();
    bool dropped = false;
    const std::string below = pointer + "/";
    for (auto at = leaves.lower_bound(below); at != leaves.end() && at->first.starts_with(below);) {
        at = leaves.erase(at);
        dropped = true;
    }
    for (std::size_t slash = pointer.rfind('/'); slash != std::string::npos && slash > 0;
         slash = pointer.rfind('/', slash - 1)) {
        dropped = leaves.erase(pointer.substr(0, slash)) > 0 || dropped;
    }
    return dropped;
}

}  // namespace

void Config::SetLeaf(const std::string& pointer, json value) {
    Documents& documents = *mDocuments;
    if (!documents.flatHeld) {
        if (documents.SetInTree(pointer, value)) return;
        documents.HoldFlat();
    }
    json& flat = documents.flattened;
    if (DropLeavesAround(flat, pointer)) documents.nestedCurrent = false;
    const auto present = flat.find(pointer);
    if (present == flat.end() && !documents.looseIndices) {
        for (std::size_t slash = pointer.rfind('/'); slash != std::string::npos;
             slash = slash == 0 ? std::string::npos : pointer.rfind('/', slash - 1)) {
            if (documents.arrays.contains(pointer.substr(0, slash))) documents.looseIndices = true;
        }
    }
    if (documents.nestedCurrent) {
        // The common case, a leaf replaced or added below objects only, is mended in place; anything
        // else (arrays, a leaf in the way, a block where the leaf goes) rebuilds at the next read.
        bool mended = false;
        if (present != flat.end()) {
            json* leaf = MemberAt(documents.nested, pointer, nullptr);
            if (leaf != nullptr && !leaf->is_object() && !leaf->is_array() && !AncestorIsLeaf(flat, pointer)) {
                *leaf = value;
                mended = true;
            }
        } else if (!documents.looseIndices && !pointer.empty() && pointer[0] == '/' &&
                   !AncestorIsLeaf(flat, pointer)) {
            json* at = &documents.nested;
            std::string prefix;
            mended = true;
            for (const std::string& raw : StringHelper::Split(pointer.substr(1), std::string("/"))) {
                if (at->is_null()) *at = json::object();
                if (!at->is_object() || documents.arrays.contains(prefix)) {
                    mended = false;
                    break;
                }
                prefix += '/';
                prefix += raw;
                at = &(*at)[UnescapePointerToken(raw)];
            }
            if (mended && !at->is_null()) mended = false;
            if (mended) *at = value;
        }
        if (!mended) documents.nestedCurrent = false;
    }
    if (present != flat.end()) {
        *present = std::move(value);
    } else {
        flat[pointer] = std::move(value);
    }
}

void Config::EraseLeaf(const std::string& pointer) {
    Documents& documents = *mDocuments;
    if (!documents.flatHeld) {
        if (documents.EraseInTree(pointer)) return;
        documents.HoldFlat();
    }
    json& flat = documents.flattened;
    const auto present = flat.find(pointer);
    if (present == flat.end()) return;
    if (documents.nestedCurrent) {
        std::vector<std::pair<json*, std::string>> path;
        json* leaf = MemberAt(documents.nested, pointer, &path);
        if (leaf == nullptr || leaf->is_object() || leaf->is_array() || AncestorIsLeaf(flat, pointer)) {
            documents.nestedCurrent = false;
        } else {
            // Folders left empty are gone from a rebuilt tree too: the flat copy keeps no empty folder.
            for (auto step = path.rbegin(); step != path.rend(); ++step) {
                step->first->erase(step->second);
                if (!step->first->empty() || step->first == &documents.nested) break;
            }
        }
    }
    flat.erase(present);
}

ConfigVersionUpdater::ConfigVersionUpdater(uint32_t version) : mVersion(version) {}

uint32_t ConfigVersionUpdater::GetVersion() const { return mVersion; }

Config::Config(std::string path) : mDocuments(std::make_unique<Documents>()), mPath(std::move(path)) {
    Reload();
}

Config::~Config() { SPDLOG_TRACE("destruct config"); }

std::string Config::FormatNestedKey(const std::string& key) {
    std::string pointer;
    pointer.reserve(key.size() + 1);
    for (const std::string& segment : SplitKey(key)) {
        pointer += '/';
        pointer += segment;
    }
    return pointer;
}

void Config::Reload() {
    const std::lock_guard guard(mMutex);
    std::error_code error;
    mDocuments->unreadable = false;
    // A file read again as it was (the console variables reload it) is not said again.
    const std::string readBefore = std::exchange(mReadNotice, {});
    if (mPath == "None" || !std::filesystem::is_regular_file(mPath, error)) {
        *mDocuments = Documents();
        // Something else in the file's place is never moved or replaced: the player put it there.
        std::error_code statusError;
        const std::filesystem::file_status status = std::filesystem::status(mPath, statusError);
        if (mPath != "None" && std::filesystem::exists(status)) {
            mReadNotice = "The configuration " + mPath + " is " +
                          (std::filesystem::is_directory(status) ? "a folder" : "a special file") +
                          ", not a file: running on the default settings, and no setting can be saved until it is "
                          "moved away";
        }
        return;
    }
    *mDocuments = Documents();
    mDocuments->unreadable = true;
    std::string why;
    std::string failure = "Failed to parse config file ";
    try {
        const std::string text = ReadWholeFile(mPath);
        if (NestedDeeperThan(text, kMaxNesting)) {
            why = "nested deeper than " + std::to_string(kMaxNesting) + " levels";
        } else {
            json parsed = json::parse(text, nullptr, true, false);
            if (!parsed.is_object()) {
                // Keys address members: anything but an object would be saved back as one, renumbered.
                why = std::string("a JSON ") + parsed.type_name() + ", not an object";
            } else {
                // Kept as the tree alone, in the form a flatten and rebuild give it.
                for (json& member : parsed) EmptyBlocksToNull(member);
                mDocuments->nested = std::move(parsed);
                mDocuments->unreadable = false;
                return;
            }
        }
    } catch (const json::exception& e) {
        why = e.what();
    } catch (const std::exception& e) {
        why = e.what();
        failure = "Unexpected error loading config file ";
    }
    *mDocuments = Documents();
    mDocuments->unreadable = true;
    mReadNotice = "The configuration " + mPath + " could not be read (" + why +
                  "): running on the default settings; the first save keeps the file as " +
                  tavro_platform::UnreadableFileName(mPath).string();
    if (mReadNotice != readBefore) SPDLOG_ERROR("{}{}: {}", failure, mPath, why);
}

bool Config::Save() {
    const std::lock_guard guard(mMutex);
    if (mPath.empty() || mPath == "None") return true;
    // The user's file is never replaced unseen: one this program could not read is renamed aside
    // (through a link, the file it names, so the link stays).
    if (mDocuments->unreadable) {
        std::error_code error;
        std::filesystem::path kept;
        if (!tavro_platform::KeepUnreadableFileAside(mPath, &kept, &error)) {
            mLastSaveError =
                mPath + ": the unreadable file could not be kept as " + kept.string() + ": " + error.message();
            SPDLOG_ERROR("Unable to save config file {}", mLastSaveError);
            return false;
        }
        SPDLOG_WARN("The unreadable config file {} was kept as {}", mPath, kept.string());
        mDocuments->unreadable = false;
    }
    // Invalid UTF-8 in a text value is replaced rather than thrown: the context saves from its destructor.
    TextPieces text;
    WriteIndented(Tree(), 0, text);
    const ConfigWriteResult result = WriteConfigFileAtomically(mPath, text.Pieces());
    if (!result.Ok) {
        // The writer's description names the file and the reason, and says what failed.
        mLastSaveError = result.Error;
        SPDLOG_ERROR("{}", mLastSaveError);
        return false;
    }
    if (!result.Warning.empty()) SPDLOG_WARN("{}", result.Warning);
    mLastSaveError.clear();
    return true;
}

std::string Config::ReadNotice() {
    const std::lock_guard guard(mMutex);
    return mReadNotice;
}

std::string Config::LastSaveError() {
    const std::lock_guard guard(mMutex);
    return mLastSaveError;
}

namespace {

// What Nested gives, in place (none for null): a typed read looks at it without a copy, which for a
// key whose last segment is missing was its whole parent block.
const json* NestedValue(const json& tree, const std::string& key) {
    const std::vector<std::string> segments = SplitKey(key);
    if (segments.size() < 2) {
        if (!tree.is_object()) return nullptr;
        const auto found = tree.find(key);
        return found != tree.end() ? &*found : nullptr;
    }
    // A missing segment is skipped and the walk stays where it is; "*" must exist or the walk ends.
    const json* at = &tree;
    for (const std::string& segment : segments) {
        const bool present = at != nullptr && at->is_object() && at->contains(segment);
        if (present) {
            at = &(*at)[segment];
        } else if (segment == "*") {
            at = nullptr;
        }
    }
    return at;
}

}  // namespace

json Config::Nested(const std::string& key) {
    const std::lock_guard guard(mMutex);
    const json* value = NestedValue(Tree(), key);
    return value != nullptr ? *value : json();
}

json Config::GetNestedJson() {
    const std::lock_guard guard(mMutex);
    return Tree();
}

std::string Config::GetString(const std::string& key, const std::string& defaultValue) {
    const std::lock_guard guard(mMutex);
    const json* value = NestedValue(Tree(), key);
    if (value == nullptr || !value->is_string()) return defaultValue;
    const auto& text = value->get_ref<const std::string&>();
    return text.empty() ? defaultValue : text;
}

float Config::GetFloat(const std::string& key, float defaultValue) {
    const std::lock_guard guard(mMutex);
    const json* value = NestedValue(Tree(), key);
    if (value == nullptr || !value->is_number_float()) return defaultValue;
    // A double beyond the float range has no float value: read like a value of another type.
    const double number = value->get<double>();
    if (!(std::fabs(number) <= static_cast<double>(std::numeric_limits<float>::max()))) return defaultValue;
    return static_cast<float>(number);
}

bool Config::GetBool(const std::string& key, bool defaultValue) {
    const std::lock_guard guard(mMutex);
    const json* value = NestedValue(Tree(), key);
    return value != nullptr && value->is_boolean() ? value->get<bool>() : defaultValue;
}

int32_t Config::GetInt(const std::string& key, int32_t defaultValue) {
    const std::lock_guard guard(mMutex);
    const json* value = NestedValue(Tree(), key);
    if (value == nullptr) return defaultValue;
    if (value->is_number_unsigned()) return static_cast<int32_t>(value->get<uint64_t>());
    if (value->is_number_integer()) return static_cast<int32_t>(value->get<int64_t>());
    return defaultValue;
}

uint32_t Config::GetUInt(const std::string& key, uint32_t defaultValue) {
    const std::lock_guard guard(mMutex);
    const json* value = NestedValue(Tree(), key);
    return value != nullptr && value->is_number_unsigned() ? static_cast<uint32_t>(value->get<uint64_t>())
                                                           : defaultValue;
}

bool Config::Contains(const std::string& key) {
    const std::lock_guard guard(mMutex);
    const json* value = NestedValue(Tree(), key);
    return value != nullptr && !value->is_null();
}

namespace {

// The value at exactly `key`, every segment present; none otherwise.
const json* Exact(const json& tree, const std::string& key) {
    const json* at = &tree;
    for (const std::string& segment : SplitKey(key)) {
        if (!at->is_object()) return nullptr;
        const auto found = at->find(segment);
        if (found == at->end()) return nullptr;
        at = &*found;
    }
    return at;
}

}  // namespace

bool Config::Holds(const std::string& key) {
    const std::lock_guard guard(mMutex);
    return Exact(Tree(), key) != nullptr;
}

bool Config::GetExact(const std::string& key, json& value) {
    const std::lock_guard guard(mMutex);
    const json* found = Exact(Tree(), key);
    if (found == nullptr) return false;
    value = *found;
    return true;
}

std::optional<int32_t> Config::GetExactInt(const std::string& key) {
    const std::lock_guard guard(mMutex);
    const json* value = Exact(Tree(), key);
    if (value == nullptr) return std::nullopt;
    constexpr int64_t kLow = std::numeric_limits<int32_t>::min();
    constexpr int64_t kHigh = std::numeric_limits<int32_t>::max();
    if (value->is_number_unsigned()) {
        const uint64_t number = value->get<uint64_t>();
        if (number <= static_cast<uint64_t>(kHigh)) return static_cast<int32_t>(number);
    } else if (value->is_number_integer()) {
        const int64_t number = value->get<int64_t>();
        if (number >= kLow && number <= kHigh) return static_cast<int32_t>(number);
    }
    return std::nullopt;
}

void Config::NoteReplaced(const std::string& key, const std::string& used) {
    const std::lock_guard guard(mMutex);
    const std::string message = "invalid value replaced by " + used;
    for (ConfigReplacedValue& noted : mReplaced) {
        if (noted.Key == key) {
            noted.Message = message;
            return;
        }
    }
    mReplaced.push_back({key, message});
}

std::vector<ConfigReplacedValue> Config::TakeReplaced() {
    const std::lock_guard guard(mMutex);
    return std::exchange(mReplaced, {});
}

void Config::SetString(const std::string& key, const std::string& value) {
    // The file is UTF-8 JSON: any other text would be stored altered and read back as something else
    // (a path would name another file after a restart).
    if (!ValidUtf8(value)) {
        SPDLOG_ERROR("Config value of {} is not valid UTF-8 and was not stored", key);
        return;
    }
    const std::lock_guard guard(mMutex);
    SetLeaf(FormatNestedKey(key), value);
}

void Config::SetFloat(const std::string& key, float value) {
    const std::lock_guard guard(mMutex);
    SetLeaf(FormatNestedKey(key), static_cast<double>(value));
}

void Config::SetBool(const std::string& key, bool value) {
    const std::lock_guard guard(mMutex);
    SetLeaf(FormatNestedKey(key), value);
}

void Config::SetInt(const std::string& key, int32_t value) {
    const std::lock_guard guard(mMutex);
    SetLeaf(FormatNestedKey(key), static_cast<int64_t>(value));
}

void Config::SetUInt(const std::string& key, uint32_t value) {
    const std::lock_guard guard(mMutex);
    SetLeaf(FormatNestedKey(key), static_cast<uint64_t>(value));
}

void Config::Erase(const std::string& key) {
    const std::lock_guard guard(mMutex);
    EraseLeaf(FormatNestedKey(key));
}

void Config::Copy(const std::string& fromKey, const std::string& toKey) {
    const std::lock_guard guard(mMutex);
    Documents& documents = *mDocuments;
    if (!documents.flatHeld) {
        const json* leaf = nullptr;
        if (documents.LeafInTree(FormatNestedKey(fromKey), &leaf)) {
            if (leaf != nullptr) SetLeaf(FormatNestedKey(toKey), *leaf);
            return;
        }
        documents.HoldFlat();
    }
    json& flat = documents.flattened;
    const auto found = flat.find(FormatNestedKey(fromKey));
    if (found == flat.end()) return;
    json leaf = *found;
    SetLeaf(FormatNestedKey(toKey), std::move(leaf));
}

bool Config::SetBlock(const std::string& key, json value) {
    if (FirstInvalidText(value) != nullptr) {
        SPDLOG_ERROR("Config block {} holds text that is not valid UTF-8 and was not stored", key);
        return false;
    }
    const std::lock_guard guard(mMutex);
    Documents& documents = *mDocuments;
    if (documents.flatHeld) {
        json tree = Tree();
        if (!SetNestedConfigBlock(tree, key, std::move(value))) return false;
        // A block the file did not take is not kept: a later save would write what the caller saw refused.
        Documents before = *mDocuments;
        documents.flattened = Flatten(tree, documents.arrays);
        documents.nestedCurrent = false;
        documents.looseIndices = false;
        if (Save()) {
            // The save rebuilt the tree from the whole flatten: it stands alone again.
            mDocuments->DropFlat();
            return true;
        }
        *mDocuments = std::move(before);
        return false;
    }
    // Stored in the tree in place, with only the member it replaced kept aside: a copy of the document
    // for a refused save cost a large file several times its size at each store.
    BlockUndo undo;
    json* stored = PutBlock(documents.nested, key, std::move(value), &undo);
    if (stored == nullptr) return false;
    EmptyBlocksToNull(*stored);
    const bool unreadable = documents.unreadable;
    if (Save()) return true;
    undo.Restore();
    documents.unreadable = unreadable;
    return false;
}

void Config::EraseBlock(const std::string& key) {
    const std::lock_guard guard(mMutex);
    Documents& documents = *mDocuments;
    // The flat copy is rebuilt whole from the tree after a removal: the tree alone says as much.
    if (documents.flatHeld) {
        Tree();
        documents.DropFlat();
    }
    json& tree = documents.nested;
    if (key.find('.') == std::string::npos) {
        if (tree.is_object()) tree.erase(key);
    } else {
        const std::vector<std::string> segments = SplitKey(key);
        json* at = &tree;
        std::size_t found = 0;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            if (!at->is_object() || !at->contains(segments[i])) continue;
            if (found == i && i + 1 == segments.size()) {
                at->erase(segments[i]);
                // A block left empty is a null leaf, as a flatten and rebuild leave it.
                if (at != &tree && at->empty()) *at = nullptr;
                break;
            }
            at = &(*at)[segments[i]];
            ++found;
        }
    }
    Save();
}

bool Config::RegisterVersionUpdater(std::shared_ptr<ConfigVersionUpdater> versionUpdater) {
    const std::lock_guard guard(mMutex);
    const uint32_t version = versionUpdater->GetVersion();
    return mVersionUpdaters.emplace(version, std::move(versionUpdater)).second;
}

bool Config::RunVersionUpdates() {
    const std::lock_guard guard(mMutex);
    for (const auto& [version, updater] : mVersionUpdaters) {
        if (GetUInt("ConfigVersion", 0) < version) {
            updater->Update(this);
            SetUInt("ConfigVersion", version);
        }
    }
    return Save();
}

bool SetNestedConfigBlock(json& root, std::string_view key, json value) {
    return PutBlock(root, key, std::move(value), nullptr) != nullptr;
}

}  // namespace Vorn
