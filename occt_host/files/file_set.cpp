// Files written whole: mkstemp temporaries in the target's folder, flushed, then renamed into place.
#include "files/file_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace spurgear {

namespace {

std::string folder_of(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string reason() { return std::strerror(errno); }

// A new, empty file in path's folder, named so it cannot clash with anything
// already there; permissions as a plain new file would get under the umask.
Error make_temporary(const std::string &path, std::string *temporary, int *fd)
{
    std::string name = folder_of(path) + "/.spurgear-partial-XXXXXX";
    *fd = mkstemp(&name[0]);
    if (*fd < 0) return error(ErrorKind::WRITE, "cannot write " + path + ": " + reason());
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(*fd, 0666 & ~mask);
    *temporary = name;
    return {};
}

}  // namespace

FileSet::~FileSet()
{
    for (const StagedFile &file : staged)
        if (!file.temporary.empty()) unlink(file.temporary.c_str());
}

std::string sibling_path(const std::string &path, const char *extension)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_extension ? path.substr(0, dot) : path) + extension;
}

Error stage_file_name(FileSet *set, const std::string &path, std::string *temporary)
{
    int fd = -1;
    if (Error problem = make_temporary(path, temporary, &fd)) return problem;
    close(fd);
    set->staged.push_back({path, *temporary});
    return {};
}

Error stage_file(FileSet *set, const std::string &path, const std::string &data)
{
    std::string temporary;
    int fd = -1;
    if (Error problem = make_temporary(path, &temporary, &fd)) return problem;
    set->staged.push_back({path, temporary});
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t wrote = write(fd, data.data() + done, data.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            const std::string why = reason();
            close(fd);
            return error(ErrorKind::WRITE, "cannot write " + path + ": " + why);
        }
        done += static_cast<size_t>(wrote);
    }
    if (fsync(fd) != 0 && errno != EINVAL) {
        const std::string why = reason();
        close(fd);
        return error(ErrorKind::WRITE, "cannot write " + path + ": " + why);
    }
    if (close(fd) != 0) return error(ErrorKind::WRITE, "cannot write " + path + ": " + reason());
    return {};
}

Error commit_files(FileSet *set, std::vector<std::string> *written)
{
    for (StagedFile &file : set->staged) {
        if (file.temporary.empty()) continue;
        if (std::rename(file.temporary.c_str(), file.path.c_str()) != 0)
            return error(ErrorKind::WRITE, "cannot move the new file into place as \"" + file.path + "\": " + reason());
        file.temporary.clear();
        if (written != nullptr) written->push_back(file.path);
    }
    return {};
}

Error write_file_atomically(const std::string &path, const std::string &data)
{
    FileSet set;
    if (Error problem = stage_file(&set, path, data)) return problem;
    return commit_files(&set, nullptr);
}

std::vector<unsigned char> encode_png(cairo_surface_t *surface)
{
    std::vector<unsigned char> png;
    const cairo_status_t status = cairo_surface_write_to_png_stream(
        surface,
        [](void *closure, const unsigned char *data, unsigned int length) {
            auto *bytes = static_cast<std::vector<unsigned char> *>(closure);
            bytes->insert(bytes->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    if (status != CAIRO_STATUS_SUCCESS) png.clear();
    return png;
}

}  // namespace spurgear
