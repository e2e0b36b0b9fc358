#pragma once
// A file held open for one operation; failures are thrown as std::wstring.

#include <string>
#include <string_view>

namespace IO {

class File {
public:
    // Opens the file at once. For writing: read and write access, the file is made when it is
    // missing. Otherwise read access to an existing file. While the file is open, other openers
    // may read it but not write it: the file carries an advisory lock (flock), shared for a
    // reader and exclusive for a writer, so a writer fails while anyone holds the file open and
    // a reader fails while a writer holds it.
    // Throws std::wstring "File open failed" when the file cannot be opened or locked.
    File(const std::string& path, bool write);
    virtual ~File();

    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Moves the file position to the end of the file.
    void SeekToEnd();

    // Writes all bytes of the text (no terminating zero) at the file position.
    // Throws std::wstring "Error writing file" on failure; the file stays open.
    void Write(std::string_view text);

    // Closes the file when one is open; a closed object stays closed.
    void Close();

private:
    void Open();

    int handle_ = -1;
    std::string path_;
    bool readOnly_;
    bool createIfMissing_;
};

}  // namespace IO
