// Finds the engine library, loads it with dlopen and binds its entry points by name.
#include "sqlite_library.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <climits>

namespace dorvel::db {

namespace {

constexpr std::array entryPointNames = {
#define DORVEL_SQLITE_NAME(name) #name,
    DORVEL_SQLITE_ENTRY_POINTS(DORVEL_SQLITE_NAME)
#undef DORVEL_SQLITE_NAME
};

// Decides what to hand to dlopen: an existing path as given, else the same file name beside
// the program, else the bare name for the system loader's search. A bare name is never looked
// up in the current folder, so a library planted there is not loaded.
QString resolveLibraryPath(const QString &fileName)
{
    if (fileName.contains(QLatin1Char('/'))) {
        const QFileInfo given(fileName);
        if (given.isFile())
            return given.absoluteFilePath();
    }
    const QString namePart = QFileInfo(fileName).fileName();
    const QString besideProgram = ProgramFolder() + QLatin1Char('/') + namePart;
    if (!namePart.isEmpty() && QFileInfo(besideProgram).isFile())
        return besideProgram;
    return fileName;
}

// Made on first use, so that it is released after any object that bound it at start (objects
// are destroyed in the reverse order of their construction).
SQLiteLibrary &programLibrary()
{
    static SQLiteLibrary library;
    return library;
}

SQLiteLibrary *activeLibrary = nullptr;

} // namespace

int SQLiteEntryPointCount()
{
    return int(entryPointNames.size());
}

const char *SQLiteEntryPointName(int index)
{
    if (index < 0 || index >= SQLiteEntryPointCount())
        return nullptr;
    return entryPointNames[std::size_t(index)];
}

SQLiteLibrary::~SQLiteLibrary()
{
    if (handle_)
        dlclose(handle_);
}

bool SQLiteLibrary::load(const QString &fileName)
{
    if (loaded_)
        return true;
    if (fileName.isEmpty())
        return false;
    const QString path = resolveLibraryPath(fileName);
    const QByteArray namePart = QFile::encodeName(QFileInfo(fileName).fileName());
    // A library of that name already in the process is used as it is.
    QString from = QFile::decodeName(namePart);
    void *handle = dlopen(namePart.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle) {
        handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        from = path;
    }
    if (!handle)
        return false;
    if (handle_)
        dlclose(handle_);
    handle_ = handle;
    loadedFrom_ = from;

    // dlsym finds symbols in the library's dependencies too; only the library's own ones count.
    const auto ownSymbol = [handle](const char *name) -> void * {
        void *symbol = dlsym(handle, name);
        if (!symbol)
            return nullptr;
        void *definedIn = nullptr;
        Dl_info where{};
        if (dladdr(symbol, &where) && where.dli_fname)
            definedIn = dlopen(where.dli_fname, RTLD_NOW | RTLD_NOLOAD);
        const bool own = definedIn == handle;
        if (definedIn)
            dlclose(definedIn);
        return own ? symbol : nullptr;
    };
#define DORVEL_SQLITE_BIND(name)                                                                   \
    entryPoints_.name = reinterpret_cast<decltype(entryPoints_.name)>(ownSymbol(#name));
    DORVEL_SQLITE_ENTRY_POINTS(DORVEL_SQLITE_BIND)
#undef DORVEL_SQLITE_BIND
    // Readiness is decided by this one entry point alone.
    loaded_ = entryPoints_.sqlite3_bind_parameter_index != nullptr;
    return loaded_;
}

QStringList SQLiteLibrary::missingEntryPoints() const
{
    QStringList missing;
#define DORVEL_SQLITE_MISSING(name)                                                                \
    if (!entryPoints_.name)                                                                        \
        missing << QLatin1String(#name);
    DORVEL_SQLITE_ENTRY_POINTS(DORVEL_SQLITE_MISSING)
#undef DORVEL_SQLITE_MISSING
    return missing;
}

QString ProgramFolder()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return QString();
    return QFileInfo(QFile::decodeName(QByteArray(buffer, int(length)))).absolutePath();
}

bool LoadSQLiteLibrary(const QString &fileName)
{
    return programLibrary().load(fileName);
}

bool SQLiteLibraryLoaded()
{
    return programLibrary().isLoaded();
}

const SQLiteEntryPoints &SQLite()
{
    return activeLibrary ? activeLibrary->entryPoints() : programLibrary().entryPoints();
}

SQLiteLibrary *SetActiveSQLiteLibrary(SQLiteLibrary *library)
{
    SQLiteLibrary *previous = activeLibrary;
    activeLibrary = library;
    return previous;
}

} // namespace dorvel::db
