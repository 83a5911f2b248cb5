#include "platform/zip/zip_archive.h"

#include <zip.h>

#include <cerrno>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <span>

#include "core/common.h"
#include "core/errors.h"
#include "core/path_text.h"
#include "core/save_file.h"

namespace kv {

namespace {

std::string LibzipText(zip_error_t* error)
{
    return zip_error_strerror(error);
}

// What libzip says of an archive that exists. Its "No such file" there is
// no missing file but a damaged directory (a zip64 entry without its zip64
// sizes, for one): it is called what it is.
std::string ArchiveText(zip_error_t* error)
{
    if (zip_error_code_zip(error) != ZIP_ER_NOENT) return LibzipText(error);
    zip_error_t inconsistent;
    zip_error_init_with_code(&inconsistent, ZIP_ER_INCONS);
    std::string text = LibzipText(&inconsistent);
    zip_error_fini(&inconsistent);
    return text;
}

[[noreturn]] void RaiseZip(const std::string& path, const std::string& reason)
{
    Raise(err::PathFileAccess, PathText(path) + ": " + reason);
}

bool IsBareName(const std::string& name)
{
    return !name.empty() && name.find_first_of("/\\") == std::string::npos && name != "." && name != "..";
}

struct ArchiveCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using FilePtr = std::unique_ptr<zip_file_t, FileCloser>;

// Opens an archive to read. Only a regular file opens (a pipe named .exz
// would otherwise hold the program until something writes into it), and
// libzip reads the very file that was checked, through its descriptor.
ArchivePtr OpenArchive(const std::string& path)
{
    // Only a file that is really missing is "not found": libzip also answers
    // ZIP_ER_NOENT for some damaged archives.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
        Raise(err::FileNotFound, PathText(path) + ": " + ErrorText(err::FileNotFound));
    InputFile file(path);
    if (!file.isOpen()) RaiseZip(path, file.why());
    int code = 0;
    // zip_fdopen reads through a copy of the descriptor and closes ours once
    // it has opened the archive; on failure ours stays open.
    zip_t* za = zip_fdopen(file.descriptor(), ZIP_RDONLY, &code);
    if (za) {
        file.Release();
        return ArchivePtr(za);
    }
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string reason = ArchiveText(&error);
    zip_error_fini(&error);
    RaiseZip(path, reason);
}

struct SourceCloser {
    void operator()(zip_source_t* src) const { zip_source_free(src); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceCloser>;

// The bytes libzip wrote into an in-memory source.
std::vector<std::uint8_t> SourceBytes(zip_source_t* src)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(src, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(src) != 0)
        Raise(err::PathFileAccess, LibzipText(zip_source_error(src)));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.size));
    const zip_int64_t n = zip_source_read(src, bytes.data(), bytes.size());
    zip_source_close(src);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) Raise(err::PathFileAccess, LibzipText(zip_source_error(src)));
    return bytes;
}

void AddMember(zip_t* za, const ZipMember& m, const std::string& path)
{
    if (!IsBareName(m.name)) Raise(err::InvalidCall, "Zip member name \"" + m.name + "\" is not a bare file name");
    // The buffer is only read at zip_close, while the caller's members still exist.
    zip_source_t* src = zip_source_buffer(za, m.data.data(), m.data.size(), 0);
    if (!src) RaiseZip(path, LibzipText(zip_get_error(za)));
    zip_int64_t index = zip_file_add(za, m.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(src);
        RaiseZip(path, LibzipText(zip_get_error(za)));
    }
    if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0)
        RaiseZip(path, LibzipText(zip_get_error(za)));
}

// A member as libzip inflates it: exactly its directory's size, no more.
class MemberSource final : public ByteSource {
public:
    MemberSource(zip_t* za, const ZipReader::Entry& entry, const std::string& path)
        : file_(zip_fopen_index(za, entry.index, 0)), size_(entry.size), path_(path)
    {
        if (!file_) RaiseZip(path, ArchiveText(zip_get_error(za)));
    }
    std::uint64_t size() const override { return size_; }
    void Read(std::span<std::uint8_t> out) override
    {
        if (out.size() > size_ - got_) Raise(err::InputPastEnd);
        std::size_t filled = 0;
        while (filled < out.size()) {
            const zip_int64_t n = zip_fread(file_.get(), out.data() + filled, out.size() - filled);
            if (n < 0) RaiseZip(path_, ArchiveText(zip_file_get_error(file_.get())));
            if (n == 0) RaiseZip(path_, "member is shorter than its directory entry says");
            filled += static_cast<std::size_t>(n);
        }
        got_ += filled;
    }
    // Reads what is left and one byte more: at the member's end libzip
    // checks its CRC, and the byte must not be there.
    void Finish()
    {
        std::vector<std::uint8_t> rest(std::min<std::size_t>(size_ - got_, std::size_t{1} << 16));
        while (got_ < size_) Read(std::span(rest).first(std::min(rest.size(), size_ - got_)));
        std::uint8_t extra = 0;
        const zip_int64_t n = zip_fread(file_.get(), &extra, 1);
        if (n < 0) RaiseZip(path_, ArchiveText(zip_file_get_error(file_.get())));
        if (n > 0) RaiseZip(path_, "member is longer than its directory entry says");
    }

private:
    FilePtr file_;
    std::size_t size_;
    std::size_t got_ = 0;
    const std::string& path_;
};

}  // namespace

std::vector<std::uint8_t> ZipBytes(const std::vector<ZipMember>& members)
{
    if (members.empty()) Raise(err::InvalidCall, "A zip archive needs at least one member");
    zip_error_t error;
    zip_error_init(&error);
    SourcePtr out(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!out) RaiseZip("zip archive", LibzipText(&error));
    zip_source_keep(out.get());  // the archive frees its reference at close; ours keeps the bytes
    zip_t* za = zip_open_from_source(out.get(), ZIP_TRUNCATE, &error);
    if (!za) {
        zip_source_free(out.get());  // the reference zip_open_from_source did not take
        RaiseZip("zip archive", LibzipText(&error));
    }
    ArchivePtr archive(za);
    for (const ZipMember& m : members) AddMember(archive.get(), m, "zip archive");
    if (zip_close(archive.get()) != 0) RaiseZip("zip archive", LibzipText(zip_get_error(archive.get())));
    (void)archive.release();  // zip_close freed it
    return SourceBytes(out.get());
}

void WriteZip(const std::string& path, const std::vector<ZipMember>& members)
{
    const std::vector<std::uint8_t> bytes = ZipBytes(members);
    SaveFileReplacing(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

struct ZipReader::Archive {
    ArchivePtr za;
};

ZipReader::ZipReader(const std::string& path, const ZipLimits& limits)
    : path_(path), archive_(std::make_unique<Archive>())
{
    // No ZIP_CHECKCONS: archives of older zip programs may differ harmlessly
    // between local and central headers; every member's data is still checked
    // against its CRC and size as it is read.
    archive_->za = OpenArchive(path);
    zip_t* za = archive_->za.get();
    zip_int64_t count = zip_get_num_entries(za, 0);
    if (count < 0) RaiseZip(path, ArchiveText(zip_get_error(za)));
    if (static_cast<zip_uint64_t>(count) > limits.maxMembers) RaiseZip(path, "too many members");
    std::size_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, i, 0, &st) != 0) RaiseZip(path, ArchiveText(zip_get_error(za)));
        const unsigned need = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_ENCRYPTION_METHOD;
        if ((st.valid & need) != need) RaiseZip(path, "incomplete directory entry");
        std::size_t maxBytes = limits.maxMemberBytes;
        if (!limits.only.empty()) {
            const auto wanted = limits.only.find(st.name);
            if (wanted == limits.only.end()) continue;
            maxBytes = wanted->second;
        }
        if (st.encryption_method != ZIP_EM_NONE) RaiseZip(path, std::string("member ") + st.name + " is encrypted");
        if (st.size > maxBytes || st.size > limits.maxTotalBytes - total)
            RaiseZip(path, std::string("member ") + st.name + " is too large");
        total += static_cast<std::size_t>(st.size);
        entries_.push_back({st.name, static_cast<std::size_t>(st.size), i});
    }
}

ZipReader::~ZipReader() = default;

std::vector<std::uint8_t> ZipReader::Read(const Entry& entry)
{
    std::vector<std::uint8_t> data;
    Stream(entry, [&data](ByteSource& member) {
        data.resize(static_cast<std::size_t>(member.size()));
        member.Read(data);
    });
    return data;
}

void ZipReader::Stream(const Entry& entry, const std::function<void(ByteSource&)>& read)
{
    MemberSource member(archive_->za.get(), entry, path_);
    try {
        read(member);
    } catch (...) {
        member.Finish();  // raises the member's damage, if it is damaged
        throw;
    }
    member.Finish();
}

std::vector<ZipMember> ReadZip(const std::string& path, const ZipLimits& limits)
{
    ZipReader archive(path, limits);
    std::vector<ZipMember> members;
    for (const ZipReader::Entry& entry : archive.entries()) members.push_back({entry.name, archive.Read(entry)});
    return members;
}

}  // namespace kv
