// Settings objects: cIni works on an INI file through the platform's INI file functions,
// cIniLuaTable on a Lua table (root[section][key] holds the value as a string). Both offer
// the same reads and writes, the value encoding of INI files and the recently-used list.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct lua_State;

class cIni {
public:
    static constexpr std::size_t kBufferSize = 2048;
    static constexpr std::size_t kMaxWrittenValue = 2046;
    static constexpr int kMruSize = 10;

    // An empty file name means "Tessel.ini" in the start directory.
    explicit cIni(std::string fileName = {});
    virtual ~cIni();
    cIni(const cIni&) = delete;
    cIni& operator=(const cIni&) = delete;

    // Raw access with the platform functions' semantics: a null key lists the section's key
    // names, each followed by a zero, the list ending with an extra zero.
    virtual std::size_t readString(const char* section, const char* key, const char* defaultValue,
                                   char* buffer, std::size_t size);
    // A null value deletes the key; a null key deletes the section; all null flushes.
    virtual void writeString(const char* section, const char* key, const char* value);
    virtual bool isTable() const { return false; }

    const std::string& fileName() const { return m_fileName; }
    const std::string& section() const { return m_section; }
    void setSection(std::string name) { m_section = std::move(name); }

    // Reads a key of the current section and decodes it (backslash-n becomes CR LF); a null
    // key gives the key names joined with CR LF.
    std::string read(const char* key, const char* defaultValue);
    // Encodes and writes a key of the current section; a null value deletes the key; a null
    // or empty key deletes the section.
    void write(const char* key, const char* value);
    // Characters of the last value read.
    std::size_t count() const { return m_readLength; }

    // Rectangles (window placements) stored as "%d, %d, %d, %d": left, top, right, bottom.
    // Reading fills up to four comma-separated integers into rect; a stored value of 7
    // characters or less is ignored and rect keeps the caller's default. True when read.
    bool readRect(const char* key, int rect[4]);
    void writeRect(const char* key, const int rect[4]);

    std::vector<std::string> mruFiles();
    void mruPush(const std::string& path);

    // Writes cached data of the platform functions (nothing for table INIs).
    void flush();

    // Value encoding in INI files.
    static std::string encodeValue(std::string_view value);
    static std::string decodeValue(std::string_view stored);

protected:
    std::string m_fileName;
    std::string m_section = "Tessel";
    char m_buffer[kBufferSize] = {};
    std::size_t m_readLength = 0;
};

class cIniLuaTable : public cIni {
public:
    // Takes the table at the top of L's stack (popped) as the root.
    explicit cIniLuaTable(lua_State* L);
    ~cIniLuaTable() override;

    // The state whose stack the operations use: the one of the script call in progress.
    void bindState(lua_State* L) { m_L = L; }
    // Pushes the root table (or nil when the reference is gone).
    void pushRoot() const;

    std::size_t readString(const char* section, const char* key, const char* defaultValue,
                           char* buffer, std::size_t size) override;
    void writeString(const char* section, const char* key, const char* value) override;
    bool isTable() const override { return true; }

private:
    void pushCheckedRoot() const;

    lua_State* m_L;
    int m_ref;
};

// The application INI: "Tessel.ini" in the start directory, for the program's lifetime.
cIni& appIni();
