#pragma once
#include <QByteArray>
#include <QString>

// A file that replaces its target only once it is written whole: it is written beside the
// target under a temporary name, locked while it has that name, flushed to the disk and then
// renamed over the target in one step; unless it is, it is removed again. The target's
// permissions carry over to the new file.
//
// A writer killed while writing leaves its temporary file behind. Every writer holds its file
// locked until the file has its final name, so a temporary file of this kind whose lock can be
// taken belongs to no running writer: each new ReplacingFile removes those of its folder.
class ReplacingFile {
public:
    // Creates the temporary file in the target's folder. Throws AppError with saveError()'s
    // text when the target is a folder, its folder does not exist, or the file cannot be made.
    explicit ReplacingFile(const QString &target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // The temporary file's name, for writers that open it themselves.
    QByteArray path() const;
    void write(const QByteArray &bytes);
    // Flushes the file and renames it over the target.
    void commit();

    // "无法保存文件“<target>”：<reason>", the one message of a failed save.
    static QString saveError(const QString &target, const QString &reason);

private:
    QString target_;
    QString path_;
    int fd_ = -1;
    bool committed_ = false;
};
