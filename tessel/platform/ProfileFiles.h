// INI file functions with the semantics of the classic profile functions: case-insensitive
// sections and keys, listing key names, deleting a key or a section, cached reads.
// Every write replaces the file atomically (temporary file in the same folder, then rename),
// so a failed write leaves the old file as it was. A file name without a folder is looked up
// in the start directory. A missing or unreadable file reads as empty.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace profile {

// Copies into buffer (size bytes, zero-terminated) and returns the number of characters
// copied without the terminating zero:
// - key null: the section's key names, each followed by a zero, the list ending with an
//   extra zero (a list that does not fit is cut and returns size - 2);
// - section null: the section names in the same form;
// - else the value of the key, or the default when the key is absent; a value enclosed in
//   matching quotes loses them; a value that does not fit is cut to size - 1 characters.
std::size_t getString(const char* section, const char* key, const char* defaultValue,
                      char* buffer, std::size_t size, const std::string& file);

// Copies text into buffer (size bytes), cut to size - 1 characters and zero-terminated;
// returns the number of characters copied.
std::size_t copyText(std::string_view text, char* buffer, std::size_t size);

// value null: deletes the key; key null: deletes the section; section, key and value all
// null: flush. False when the file could not be written (it is then left unchanged).
bool writeString(const char* section, const char* key, const char* value, const std::string& file);

// Forgets every cached file, so the next read goes to the disk. Writes are never held back.
void flush();

// The path used for a file name: "\" becomes "/"; a name without a folder lies in the start
// directory.
std::string resolve(const std::string& file);

}  // namespace profile
