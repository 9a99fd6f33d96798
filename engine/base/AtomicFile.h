#pragma once

#include <string>
#include <string_view>

namespace engine {

// The system calls a durable replacement makes; tests swap in a faulty one to play out a
// full disk or a failing device.
class FileIo {
  public:
    virtual ~FileIo() = default;
    virtual int openExclusive(const char* path);  // O_WRONLY | O_CREAT | O_EXCL, mode 0644
    virtual long write(int fd, const char* data, unsigned long size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
};

// Installs the system calls used by writeFileAtomically (nullptr restores the real ones).
// Not owned; must outlive its use.
void setFileIoForTesting(FileIo* io);

// Replaces the file at path with bytes so that, whatever happens (crash, power loss, full
// disk), the path holds either the old content or the new one, never a torn file: a
// temporary file next to it is written, fsynced and renamed over it, then the folder is
// fsynced. Returns false on any failure, the old file left as it was, and logs one line, or
// hands that line's text to failure instead when given one (callers that retry often keep
// their own count).
bool writeFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* failure = nullptr);

}  // namespace engine
