#pragma once
#include <QString>

#include <functional>

class MessageService;

// Where the contact database lies.
//
// Portable: db1.mdb beside the program, in the program's folder. That is the place whenever
// a db1.mdb (or anything by that name) is there, and also when none is there but the user may
// write the folder: a portable copy whose file is missing, which start-up reports as such.
//
// User data: an installed program, whose folder holds no db1.mdb and is not the user's to
// write, keeps the contacts in the user's data folder, $XDG_DATA_HOME/tellaro
// (~/.local/share/tellaro when that is unset), one file per user. prepare() makes the folder
// and, on the first start, a new empty contact file there.
//
// "May write" is what the system allows the user; for the superuser, whom the system lets
// write anything, the folder must also have a write bit (a folder made read-only is one).
class DataLocation {
public:
    enum class Layout { Portable, UserData };

    static constexpr const char *databaseName = "db1.mdb";

    // The program's folder as it stands.
    static DataLocation portable(const QString &programFolder);
    // The decision for a program in programFolder, with the user's data folder given.
    static DataLocation decide(const QString &programFolder, const QString &userDataFolder);
    // The same with the user's data folder read from the environment.
    static DataLocation forProgram(const QString &programFolder);
    // $XDG_DATA_HOME/tellaro when XDG_DATA_HOME holds an absolute path, else
    // $HOME/.local/share/tellaro (the home folder from the user database when HOME is unset).
    static QString userDataFolder();

    Layout layout() const { return layout_; }
    bool isPortable() const { return layout_ == Layout::Portable; }
    QString folder() const { return folder_; }
    QString databaseFile() const;

    // Writes a new, empty contact database at the path given (a file that does not exist
    // yet); throws when it cannot.
    using DatabaseWriter = std::function<void(const QString &path)>;

    // Nothing to do for the portable layout. For the user's data folder: makes the folder
    // (only the user may enter it) when it is missing; when it holds no db1.mdb, has the writer
    // make one under a temporary name and renames it into place, never over an existing file,
    // and tells the user once in a box. A folder the user cannot write keeps its file as it is
    // and the user is warned that changes cannot be saved. Throws AppError naming the folder
    // when it cannot be made or holds no file and none can be made there; nothing is left
    // behind then.
    void prepare(MessageService &messages, const DatabaseWriter &writeNewDatabase) const;

private:
    DataLocation(Layout layout, QString folder) : layout_(layout), folder_(std::move(folder)) {}
    void removeLeftoversOfDeadRuns() const;

    Layout layout_;
    QString folder_;
};

// True when the user may write the file or folder (see DataLocation).
bool userMayWrite(const QString &path);
