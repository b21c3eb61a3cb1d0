/*
 * Reads and writes the scene file format: a text header (a format line and three banner lines),
 * then records that each start with a length-prefixed class name, closed by an end marker. Loading
 * checks the header, creates each record through the class registry, bounds the depth of
 * references between records, then links the objects in link-id map order and runs the after-link
 * hooks. A failed load releases only the objects it created. Saving registers the top-level
 * objects, runs the save hooks and writes the records in that same map order. Errors go to one
 * code and message shared by every stream.
 */
#include "engine/core/sg_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "common/text.h"
#include "engine/core/sg_file.h"
#include "engine/core/sg_registry.h"

namespace {

// Longest line ReadLine returns; a longer line is cut here and its rest is read as the next line.
constexpr size_t kMaxLine = 127;

// Process-wide, so ErrorCode and ErrorMessage report the last SetError of any stream.
uint32_t g_errorCode = SG_STREAM_OK;
char g_errorMessage[256] = {};

// A function-local static, so the list exists at the first AddSaveHook call whatever the order of
// static initialisation.
SgPtrArray<SgSceneStream::SaveHook>& SaveHooks() {
    static SgPtrArray<SgSceneStream::SaveHook> hooks(1, 1);
    return hooks;
}

// A recursive strlen usable at compile time, for the static_asserts and for writing the format
// line.
constexpr size_t Length(const char* s) { return *s ? 1 + Length(s + 1) : 0; }

// The order in which a chained table of the link buckets walks n entries (entry i under the key
// keyOf(i), entered in index order): bucket by bucket, each chain from its newest entry.
template <class KeyOf>
std::vector<size_t> MapWalkOrder(size_t n, KeyOf keyOf) {
    std::vector<std::pair<uint32_t, size_t>> order;
    order.reserve(n);
    for (size_t i = 0; i < n; ++i)
        order.emplace_back(SgSceneStream::LinkBucket(keyOf(i)), i);
    // Bucket ascending, and within a bucket the later entry first; entries 0, 1, 2 in buckets 5,
    // 2, 5 walk as 1, 2, 0.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    std::vector<size_t> indices;
    indices.reserve(n);
    for (const auto& o : order)
        indices.push_back(o.second);
    return indices;
}

}  // namespace

// Our own banner lines; readers compare them exactly, so they never change.
const char* const SgSceneStream::kBannerLines[3] = {
    "Scene files written by the Quorrin engine tools",
    "Scene graph object file",
    "Records follow here",
};
static_assert(Length("Scene files written by the Quorrin engine tools") == 47);
static_assert(Length("Scene graph object file") == 23);
static_assert(Length("Records follow here") == 19);
// Pins each header line's length at compile time.
static_assert(Length(SgSceneStream::kFormatLine) == 35);

SgSceneStream::SgSceneStream() {
    static uint64_t streams = 0;
    // Each stream gets its own serial, counting from 1 in construction order.
    serial_ = ++streams;
    // A new stream clears the shared error state, so an earlier stream's failure no longer shows.
    g_errorCode = SG_STREAM_OK;
    g_errorMessage[0] = '\0';
}

SgSceneStream::~SgSceneStream() {
    delete[] fileName_;
    ClearTopLevel();
    // Objects nobody took a reference to go now.
    loaded_.clear();
}

uint32_t SgSceneStream::ErrorCode() { return g_errorCode; }
const char* SgSceneStream::ErrorMessage() { return g_errorMessage; }

void SgSceneStream::SetError(uint32_t code, const char* format, ...) {
    g_errorCode = code;
    va_list args;
    va_start(args, format);
    FormatTextV(g_errorMessage, sizeof g_errorMessage, format, args);
    va_end(args);
}

// Null and already added hooks are ignored, so each hook runs at most once per save.
void SgSceneStream::AddSaveHook(SaveHook hook) {
    SgPtrArray<SaveHook>& hooks = SaveHooks();
    if (hook && hooks.Find(hook) < 0)
        hooks.Append(hook);
}

// ---- Loading ----

bool SgSceneStream::LoadFromFile(const char* fileName) {
    std::vector<uint8_t> data;
    if (!SgReadWholeFile(fileName, kMaxFileBytes, data)) {
        // A null file name prints as an empty string in the message.
        SetError(SG_STREAM_CANNOT_OPEN, "%s %s", fileName ? fileName : "", "cannot load file");
        return false;
    }
    // The name is kept only after a successful read, so ResolveImagePath uses the directory of the
    // last file actually read.
    char* copy = SgCopyString(fileName);
    delete[] fileName_;
    fileName_ = copy;
    return Load(data.data(), data.size());
}

bool SgSceneStream::Load(const void* data, size_t size) {
    reader_ = ByteReader(data, size);
    // Objects from earlier loads on this stream stay; only those created from here on are released
    // on failure.
    size_t firstLoaded = loaded_.size();
    // A bad header fails before anything is created and keeps the old top-level list.
    if (!LoadHeader())
        return false;
    ClearTopLevel();
    // The nesting check runs before any LinkFromStream call, so no object is linked when a chain
    // of references is too deep.
    if (!ReadRecords() || !NestingWithinLimit()) {
        FailLoad(firstLoaded);
        return false;
    }
    LinkAll();
    // Link ids only mean something within one load.
    MapClear();
    return true;
}

// The newline is consumed but not stored; any carriage return before it stays in the line. At the
// end of the data, whatever was read is returned, possibly empty.
std::string SgSceneStream::ReadLine() {
    std::string line;
    while (line.size() < kMaxLine && reader_.Remaining() > 0) {
        char c = static_cast<char>(reader_.U8());
        if (c == '\n')
            break;
        line.push_back(c);
    }
    return line;
}

bool SgSceneStream::LoadHeader() {
    std::string first = ReadLine();
    // An exact format line means the current version; otherwise the line must share at least
    // kVersionOffset leading characters with it, and the rest is the version.
    if (first == kFormatLine) {
        CopyText(version_, kVersion);
    } else {
        size_t shared = 0;
        while (shared < first.size() && shared < Length(kFormatLine) && first[shared] == kFormatLine[shared])
            ++shared;
        if (shared < kVersionOffset) {
            SetError(SG_STREAM_NOT_SGF, "is not a SGF file");
            return false;
        }
        std::string version = first.substr(kVersionOffset);
        if (version.size() == 3)
            version += "0";  // "2.2" reads as "2.20"
        CopyText(version_, version);
        // strcmp compares character by character, so versions only order correctly at equal width,
        // hence the padding above.
        int order = std::strcmp(version_, kVersion);
        if (order < 0) {
            SetError(SG_STREAM_OLDER_VERSION, "%s %s %s", version_, "is older version, expecting", kVersion);
            return false;
        }
        if (order > 0) {
            SetError(SG_STREAM_LATER_VERSION, "%s %s %s", version_, "is later version, expecting", kVersion);
            return false;
        }
    }
    // Every banner must then follow, exactly and in order.
    for (const char* banner : kBannerLines) {
        if (ReadLine() != banner) {
            SetError(SG_STREAM_NOT_SGF, "is not a SGF file");
            return false;
        }
    }
    return true;
}

bool SgSceneStream::ReadName(std::string& out) {
    // A little-endian 32-bit length, then that many bytes; Need fails when fewer remain.
    uint32_t count = reader_.U32LE();
    if (!reader_.Ok() || !reader_.Need(count))
        return false;
    out.assign(reinterpret_cast<const char*>(reader_.Current()), count);
    reader_.Skip(count);
    // What a terminated copy of the stored bytes would read.
    out.resize(std::strlen(out.c_str()));
    return true;
}

bool SgSceneStream::ReadRecords() {
    std::string className;
    for (;;) {
        if (!ReadName(className)) {
            SetError(SG_STREAM_DAMAGED, "%s %s", kEndMarker, "record is missing");
            return false;
        }
        if (className == kEndMarker)
            return true;
        bool topLevel = false;
        // A top-level record is a marker followed by the real class name.
        if (className == kTopLevelMarker) {
            topLevel = true;
            if (!ReadName(className)) {
                SetError(SG_STREAM_DAMAGED, "%s %s", kTopLevelMarker, "record is damaged");
                return false;
            }
        }
        SgCreateFunction create = SgClassRegistry::FindCreateFunction(className.c_str());
        if (!create) {
            SetError(SG_STREAM_NO_CREATE_FUNCTION, "%s %s", className.c_str(), "cannot find create function");
            return false;
        }
        SgObject* object = nullptr;
        bool ok = create(*this, &object);
        // Kept before the checks below, so a half-read object is still released by FailLoad.
        if (object)
            loaded_.emplace_back(object);
        if (!object) {
            // An abstract class: its fields would be misread, so the file cannot be trusted.
            SetError(SG_STREAM_NO_CREATE_FUNCTION, "%s %s", className.c_str(), "cannot find create function");
            return false;
        }
        if (!ok || !reader_.Ok()) {
            SetError(SG_STREAM_DAMAGED, "%s %s", className.c_str(), "record is damaged");
            return false;
        }
        // Only a fully read record joins the top level.
        if (topLevel)
            InsertObject(object);
    }
}

bool SgSceneStream::NestingWithinLimit() {
    // The references the records store, as edges between entries of the link-id map.
    size_t n = linkEntries_.size();
    // Entry i's references sit in targets from first[i] up to first[i + 1]; an id of 0 or an
    // unknown id adds no edge.
    std::vector<size_t> first(n + 1, 0), targets;
    auto addEdge = [&](uint32_t id) {
        auto it = id ? linkIndex_.find(id) : linkIndex_.end();
        if (it != linkIndex_.end())
            targets.push_back(it->second);
    };
    for (size_t i = 0; i < n; ++i) {
        first[i] = targets.size();
        if (SgLinkIdData* link = linkEntries_[i].second->LinkRecordBase()) {
            addEdge(link->refId);
            for (int list = 0; list < link->ListCount(); ++list)
                if (const SgPtrArray<uint32_t>* ids = link->IdList(list))
                    for (uint32_t k = 0; k < ids->UsedSize(); ++k)
                        addEdge(ids->At(k));
        }
    }
    first[n] = targets.size();

    // The longest chain from each object, by a depth-first walk with its own stack. A reference
    // back to an object still on the walk (a loop) adds nothing.
    enum : uint8_t { kUnseen, kOnWalk, kDone };
    std::vector<uint8_t> mark(n, kUnseen);
    // An object with no references has height 1; A referring to B referring to C gives C 1, B 2, A
    // 3.
    std::vector<uint32_t> height(n, 1);
    std::vector<std::pair<size_t, size_t>> walk;  // object, next edge
    for (size_t root = 0; root < n; ++root) {
        if (mark[root] != kUnseen)
            continue;
        mark[root] = kOnWalk;
        walk.emplace_back(root, first[root]);
        while (!walk.empty()) {
            auto [v, edge] = walk.back();
            // Edges of v remain: a fresh target is pushed; a finished one raises v's height; one
            // still on the walk is skipped.
            if (edge < first[v + 1]) {
                walk.back().second = edge + 1;
                size_t t = targets[edge];
                if (mark[t] == kUnseen) {
                    mark[t] = kOnWalk;
                    walk.emplace_back(t, first[t]);
                } else if (mark[t] == kDone) {
                    height[v] = std::max(height[v], height[t] + 1);
                }
                continue;
            }
            mark[v] = kDone;
            walk.pop_back();
            // A height above kMaxNesting fails the load, naming the class of the object the
            // too-long chain starts from.
            if (height[v] > kMaxNesting) {
                SetError(SG_STREAM_DAMAGED, "%s %s", linkEntries_[v].second->ClassName(), "record is damaged");
                return false;
            }
            if (!walk.empty())
                height[walk.back().first] = std::max(height[walk.back().first], height[v] + 1);
        }
    }
    return true;
}

void SgSceneStream::LinkAll() {
    // Collected first: linking may change the map (shared objects).
    std::vector<SgObject*> objects;
    objects.reserve(linkEntries_.size());
    // Same bucket order the save wrote, so records link in the order they were written.
    for (size_t i : MapWalkOrder(linkEntries_.size(), [this](size_t i) { return linkEntries_[i].first; }))
        objects.push_back(linkEntries_[i].second);
    for (SgObject* object : objects) {
        object->LinkFromStream(*this);
        if (SgLinkIdData* record = object->LinkRecordBase()) {
            // The link record is only needed for linking, so it goes right after.
            object->UnlinkExtra(record);
            delete record;
        }
    }
    // The stream holds every loaded object, so each one asked for is still there.
    std::vector<std::pair<SgObject*, LinkedHook>> after;
    // Swapped out first: hooks a hook adds wait in afterLinking_ for the next load instead of
    // extending this run.
    after.swap(afterLinking_);
    for (const auto& [object, hook] : after)
        hook(object);
}

void SgSceneStream::AfterLinking(SgObject* object, LinkedHook hook) {
    if (object && hook)
        afterLinking_.emplace_back(object, hook);
}

void SgSceneStream::FailLoad(size_t firstLoaded) {
    afterLinking_.clear();
    MapClear();
    ClearTopLevel();
    names_.Clear();
    // Hold every object of this load while they go, so one that owns another cannot free it
    // under our feet; then let them all go.
    std::vector<SgRef<SgObject>> doomed(loaded_.begin() + static_cast<std::ptrdiff_t>(firstLoaded), loaded_.end());
    loaded_.resize(firstLoaded);
    doomed.clear();
}

bool SgSceneStream::LoadString(char*& where) {
    char* text = nullptr;
    // Signed: a count of zero or below leaves the string null without reading bytes.
    int32_t count = reader_.I32LE();
    // Nothing is allocated once the record has gone wrong.
    if (reader_.Ok() && count > 0 && reader_.Need(static_cast<uint32_t>(count))) {
        // One byte more for the terminator; count 3 allocates 4.
        text = new char[static_cast<uint32_t>(count) + 1];
        reader_.Bytes(text, static_cast<uint32_t>(count));
        text[count] = '\0';
    }
    // The old string is freed in every case, so a failed read leaves null.
    delete[] where;
    where = text;
    return reader_.Ok();
}

// ---- The link-id map ----

uint32_t SgSceneStream::LinkBucket(uint32_t key) {
    // The fractional part of the key times a constant, scaled to the bucket count; key 0 always
    // lands in bucket 0.
    double product = static_cast<double>(key) * 0.6180339887498949;
    double fraction = product - std::floor(product);
    uint32_t bucket = static_cast<uint32_t>(fraction * kLinkBuckets);
    // Guards against the scaled fraction rounding up to kLinkBuckets.
    return bucket < kLinkBuckets ? bucket : kLinkBuckets - 1;
}

bool SgSceneStream::MapInsert(uint32_t key, SgObject* object) {
    // A duplicate key is refused and the first object stays.
    if (!linkIndex_.emplace(key, linkEntries_.size()).second)
        return false;
    linkEntries_.emplace_back(key, object);
    return true;
}

void SgSceneStream::MapSet(uint32_t key, SgObject* object) {
    auto it = linkIndex_.find(key);
    // An unknown key is ignored; MapSet never adds entries.
    if (it != linkIndex_.end())
        linkEntries_[it->second].second = object;
}

SgObject* SgSceneStream::ResolveLinkId(uint32_t key) const {
    // Id 0 never resolves.
    auto it = key ? linkIndex_.find(key) : linkIndex_.end();
    return it == linkIndex_.end() ? nullptr : linkEntries_[it->second].second;
}

void SgSceneStream::MapClear() {
    linkEntries_.clear();
    linkIndex_.clear();
}

// ---- Top level and names ----

void SgSceneStream::InsertObject(SgObject* object) {
    // The set keeps each object on the top-level list once.
    if (!object || !topLevelSet_.insert(object).second)
        return;
    if (topLevel_.UsedSize() == topLevel_.Capacity())
        topLevel_.ReserveMore(topLevel_.UsedSize());
    topLevel_.Append(object);
}

void SgSceneStream::ClearTopLevel() {
    topLevel_.RemoveAll();
    topLevelSet_.clear();
}

void SgSceneStream::SetNamedObject(const char* name, SgObject* object) { names_.Insert(name, object); }

SgObject* SgSceneStream::GetNamedObject(const char* name) const { return names_.Lookup(name); }

// ---- Saving ----

bool SgSceneStream::EnterForSave(SgObject* object) {
    if (!object)
        return false;
    // Ids count from 1 in the order objects are first entered, leaving 0 for no object; true only
    // on the first entry.
    auto [it, fresh] = saveIds_.emplace(object, static_cast<uint32_t>(saveOrder_.size() + 1));
    if (fresh)
        saveOrder_.push_back(object);
    return fresh;
}

uint32_t SgSceneStream::LinkIdOf(const SgObject* object) const {
    if (!object)
        return 0;
    auto it = saveIds_.find(object);
    // Zero for null or for an object not entered in the current save.
    return it == saveIds_.end() ? 0 : it->second;
}

void SgSceneStream::SaveString(const char* text) {
    // Null is written like an empty string: a zero length and no bytes.
    uint32_t n = text ? static_cast<uint32_t>(std::strlen(text)) : 0;
    writer_.U32LE(n);
    if (n)
        writer_.Bytes(text, n);
}

bool SgSceneStream::Save(std::vector<uint8_t>& out) {
    writer_ = ByteWriter();
    saveIds_.clear();
    saveOrder_.clear();
    writer_.Bytes(kFormatLine, Length(kFormatLine));
    writer_.U8('\n');
    for (const char* banner : kBannerLines) {
        writer_.Bytes(banner, std::strlen(banner));
        writer_.U8('\n');
    }
    for (uint32_t i = 0; i < topLevel_.UsedSize(); ++i)
        if (SgObject* object = topLevel_.At(i))
            object->RegisterInStream(*this);
    SgPtrArray<SaveHook>& hooks = SaveHooks();
    // runSaveHooks_ turns off every save hook for this stream.
    for (uint32_t i = 0; runSaveHooks_ && i < hooks.UsedSize(); ++i)
        if (SaveHook hook = hooks.At(i))
            hook(*this);
    // Records in the link-id map's order, as the load walks it; the ids are the entry order, so
    // every save of one graph writes the same bytes.
    for (size_t i : MapWalkOrder(saveOrder_.size(), [](size_t i) { return static_cast<uint32_t>(i + 1); })) {
        SgObject* object = saveOrder_[i];
        if (IsTopLevel(object))
            SaveString(kTopLevelMarker);
        object->SaveToStream(*this);
    }
    SaveString(kEndMarker);
    // After a save LinkIdOf returns 0 again.
    saveIds_.clear();
    saveOrder_.clear();
    out = std::move(writer_.Data());
    writer_ = ByteWriter();
    return true;
}

bool SgSceneStream::SaveFile(const char* fileName) {
    // The file is opened before serialising, so a failure later still leaves it created.
    std::FILE* f = SgOpenFile(fileName, "wb");
    if (!f)
        return false;
    std::vector<uint8_t> data;
    bool ok = Save(data);
    if (ok && !data.empty())
        ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // Flush and close failures also make the result false.
    if (std::fflush(f) != 0)
        ok = false;
    if (std::fclose(f) != 0)
        ok = false;
    return ok;
}

// ---- Image paths ----

namespace {

// The file-name part of a path ('/', '\' and a drive colon all end a directory).
const char* BaseName(const char* path) {
    // "C:\img\a.png" gives "a.png"; a path ending in a separator gives an empty name.
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':')
            base = p + 1;
    return base;
}

// A name that stays below the directory it is taken relative to.
bool IsSafeRelative(const std::string& path) {
    // Only '/' separates here; the caller has already turned backslashes into slashes.
    if (path.empty() || path[0] == '/' || path.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        // True only for a component that is exactly "..": "tex/../a" is refused, "tex/..a" passes.
        if (path.compare(start, end - start, "..") == 0)
            return false;
        // A trailing slash yields one last empty component, which is checked and passes.
        start = end + 1;
    }
    return true;
}

}  // namespace

// Tries the stored path when it stays relative, then the bare file name, then that name in the
// stream file's directory; the first that exists replaces the name. With file "scenes\x.sgf" and
// stored "C:\tex\a.png", it tries "a.png", then "scenes/a.png". When none exists the name is left
// unchanged.
bool SgSceneStream::ResolveImagePath(char*& name) const {
    if (!name || !*name)
        return false;
    std::string stored = name;
    for (char& c : stored)
        if (c == '\\')
            c = '/';
    std::string directory;
    if (fileName_) {
        directory.assign(fileName_, static_cast<size_t>(BaseName(fileName_) - fileName_));
        for (char& c : directory)
            if (c == '\\')
                c = '/';
    }
    std::string base = BaseName(stored.c_str());

    std::string found;
    if (IsSafeRelative(stored) && SgFileExists(stored.c_str()))
        found = stored;
    else if (!base.empty() && SgFileExists(base.c_str()))
        found = base;
    else if (!base.empty() && SgFileExists((directory + base).c_str()))
        found = directory + base;
    else
        return false;
    char* copy = SgCopyString(found.c_str());
    delete[] name;
    name = copy;
    return true;
}

bool SgLoadLinkIds(SgSceneStream& stream, SgPtrArray<uint32_t>* ids) {
    uint32_t n = stream.ReadU32();
    // CheckCount is given 4 bytes per id before anything is reserved.
    if (!stream.CheckCount(n, 4))
        return false;
    // With no array the ids are still read, so the stream stays aligned.
    if (ids)
        ids->ReserveMore(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t id = stream.ReadU32();
        if (ids)
            ids->Append(id);
    }
    return stream.ReadOk();
}
