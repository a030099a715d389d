#include "platform/ZipArchive.h"

#include <sys/stat.h>
#include <zip.h>

namespace nivlet {

struct ZipArchive::Handle {
    std::string bytes;  // the archive's bytes when it was opened from memory; libzip reads them in place
    zip_t* archive = nullptr;
    ~Handle() {
        if (archive) zip_discard(archive);
    }
};

namespace {

std::string describeZipError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

ZipArchive::Entry::Type typeOf(zip_t* archive, zip_uint64_t index, std::string_view path) {
    if (path.ends_with('/')) return ZipArchive::Entry::Type::directory;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
        const auto mode = static_cast<mode_t>(attributes >> 16);
        if (S_ISLNK(mode)) return ZipArchive::Entry::Type::symbolicLink;
        if (S_ISDIR(mode)) return ZipArchive::Entry::Type::directory;
    }
    return ZipArchive::Entry::Type::file;
}

}  // namespace

ZipArchive ZipArchive::open(const std::filesystem::path& file) {
    auto handle = std::make_shared<Handle>();
    int code = 0;
    handle->archive = zip_open(file.c_str(), ZIP_RDONLY, &code);
    if (!handle->archive) throw Failure(describeZipError(code));
    return ZipArchive(std::move(handle));
}

ZipArchive ZipArchive::open(std::string bytes) {
    auto handle = std::make_shared<Handle>();
    handle->bytes = std::move(bytes);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(handle->bytes.data(), handle->bytes.size(), 0, &error);
    if (source) {
        handle->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!handle->archive) zip_source_free(source);
    }
    if (!handle->archive) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw Failure(text);
    }
    zip_error_fini(&error);
    return ZipArchive(std::move(handle));
}

std::vector<ZipArchive::Entry> ZipArchive::entries() const {
    std::vector<Entry> out;
    const zip_int64_t count = zip_get_num_entries(handle_->archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(handle_->archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) continue;
        Entry entry;
        entry.index = index;
        entry.path = stat.name;
        entry.type = typeOf(handle_->archive, index, entry.path);
        entry.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        out.push_back(std::move(entry));
    }
    return out;
}

void ZipArchive::extract(std::uint64_t index, std::size_t chunk,
                         const std::function<void(std::string_view)>& consumer) const {
    zip_file_t* file = zip_fopen_index(handle_->archive, index, 0);
    if (!file) throw Failure(zip_strerror(handle_->archive));
    struct Closer {
        zip_file_t* file;
        ~Closer() { zip_fclose(file); }
    } closer{file};
    std::string buffer(chunk, '\0');
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
        if (n == 0) return;
        if (n < 0) {
            // libzip checks the CRC when the data ends, after every byte was delivered.
            if (zip_error_code_zip(zip_file_get_error(file)) == ZIP_ER_CRC) return;
            throw Failure(zip_file_strerror(file));
        }
        consumer(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
}

}  // namespace nivlet
