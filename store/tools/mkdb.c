/* Makes a new contact database from SQL scripts, refusing to touch an existing file:
 *   tellaro-mkdb schema.sql [more.sql ...] target.mdb
 * The file is built under a temporary name and renamed into place, so a failed run
 * leaves no half-made database behind. */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char *slurp(const char *path)
{
    FILE *f = fopen(path, "rb");
    if (!f) { perror(path); return NULL; }
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    char *buf = malloc((size_t)n + 1);
    if (buf && fread(buf, 1, (size_t)n, f) != (size_t)n) { free(buf); buf = NULL; }
    if (buf) buf[n] = 0;
    fclose(f);
    return buf;
}

int main(int argc, char **argv)
{
    if (argc < 3) { fprintf(stderr, "usage: %s script.sql... target\n", argv[0]); return 2; }
    const char *target = argv[argc - 1];
    if (access(target, F_OK) == 0) return 0; /* the user's contacts: never overwritten */

    char tmp[4096];
    snprintf(tmp, sizeof tmp, "%s.new", target);
    unlink(tmp);
    sqlite3 *db = NULL;
    if (sqlite3_open(tmp, &db) != SQLITE_OK) { fprintf(stderr, "%s: %s\n", tmp, sqlite3_errmsg(db)); return 1; }
    int ok = sqlite3_exec(db, "BEGIN", NULL, NULL, NULL) == SQLITE_OK;
    for (int i = 1; ok && i < argc - 1; ++i) {
        char *sql = slurp(argv[i]);
        char *err = NULL;
        ok = sql && sqlite3_exec(db, sql, NULL, NULL, &err) == SQLITE_OK;
        if (!ok) fprintf(stderr, "%s: %s\n", argv[i], err ? err : "cannot read");
        sqlite3_free(err);
        free(sql);
    }
    ok = ok && sqlite3_exec(db, "COMMIT", NULL, NULL, NULL) == SQLITE_OK;
    sqlite3_close(db);
    if (!ok || rename(tmp, target) != 0) { unlink(tmp); return 1; }
    return 0;
}
