/* An nbdkit plugin: a disk in memory, started from an image file, that records every write with
 * its data and every flush, in the order it serves them, to a log file. The power-loss test
 * (scripts/crash-test.sh) replays the log to every state a power cut could leave the disk in.
 *
 *   nbdkit ./write_recorder.so base=IMAGE log=LOG [mark=FILE]
 *
 * The image itself is never written: the disk is a private copy of it. The log is a sequence of
 * records, each a one-byte kind and then:
 *   'W'  the offset (8 bytes) and length (4 bytes), little-endian, then the data;
 *   'F'  nothing: every write before it is on the disk;
 *   'M'  the length (4 bytes) of a text, then the text: the recorded program has ended, and
 *        said so. It is the last record.
 * With mark=FILE, once FILE appears (the test makes it right after the program ends, holding what
 * the program said), the recorder logs its text as 'M' and then records nothing more (the disk
 * keeps serving): what the system writes afterwards, such as the unmount, is not part of the run.
 * It then makes FILE.recorded, for which the test waits.
 * The plugin offers no trim and no zeroing (nbdkit turns a zeroing into writes of zeros, which
 * are recorded), and no write that is durable by itself: nbdkit answers such a write with a
 * write and then a flush, and both are recorded.
 */
#define _GNU_SOURCE
#define NBDKIT_API_VERSION 2
#include <nbdkit-plugin.h>

#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define THREAD_MODEL NBDKIT_THREAD_MODEL_SERIALIZE_ALL_REQUESTS

static const char *base_path;
static const char *log_path;
static char *disk;
static uint64_t disk_size;
static FILE *log_file;
static const char *mark_path;
/* Held by each request and by the mark, which comes from a thread of its own. */
static pthread_mutex_t log_lock = PTHREAD_MUTEX_INITIALIZER;
static bool marked;
static pthread_t mark_thread;
static bool mark_thread_started;
static atomic_bool unloading;

static int recorder_config(const char *key, const char *value)
{
    if (strcmp(key, "base") == 0)
        base_path = value;
    else if (strcmp(key, "log") == 0)
        log_path = value;
    else if (strcmp(key, "mark") == 0)
        mark_path = value;
    else {
        nbdkit_error("unknown parameter '%s'", key);
        return -1;
    }
    return 0;
}

static int recorder_config_complete(void)
{
    if (base_path == NULL || log_path == NULL) {
        nbdkit_error("base=IMAGE and log=LOG are both needed");
        return -1;
    }
    return 0;
}

static int recorder_get_ready(void)
{
    int fd = open(base_path, O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        nbdkit_error("cannot open %s: %m", base_path);
        return -1;
    }
    disk_size = (uint64_t)info.st_size;
    /* A private mapping: writes land in memory of this process only. */
    disk = mmap(NULL, disk_size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    close(fd);
    if (disk == MAP_FAILED) {
        nbdkit_error("cannot map %s: %m", base_path);
        return -1;
    }
    log_file = fopen(log_path, "wbe");
    if (log_file == NULL) {
        nbdkit_error("cannot create %s: %m", log_path);
        return -1;
    }
    return 0;
}

static void recorder_unload(void)
{
    unloading = true;
    if (mark_thread_started)
        pthread_join(mark_thread, NULL);
    if (log_file != NULL)
        fclose(log_file);
    if (disk != NULL && disk != MAP_FAILED)
        munmap(disk, disk_size);
}

static void *recorder_open(int readonly)
{
    (void)readonly;
    return NBDKIT_HANDLE_NOT_NEEDED;
}

static int64_t recorder_get_size(void *handle)
{
    (void)handle;
    return (int64_t)disk_size;
}

static int recorder_can_fua(void *handle)
{
    (void)handle;
    return NBDKIT_FUA_EMULATE;
}

static int recorder_can_flush(void *handle)
{
    (void)handle;
    return 1;
}

static int put_bytes(const void *bytes, size_t size)
{
    if (fwrite(bytes, 1, size, log_file) != size) {
        nbdkit_error("cannot write the log %s: %m", log_path);
        errno = EIO;
        return -1;
    }
    return 0;
}

static int put_little_endian(uint64_t value, size_t size)
{
    unsigned char bytes[8];
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (unsigned char)(value >> (8 * i));
    return put_bytes(bytes, size);
}

/* Reads the whole mark file, at most 4096 bytes of it; its length, or -1. */
static ssize_t read_mark(char *text, size_t most)
{
    int fd = open(mark_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t got = read(fd, text, most);
    close(fd);
    return got;
}

static void record_mark(const char *text, size_t length)
{
    pthread_mutex_lock(&log_lock);
    if (put_bytes("M", 1) == 0 && put_little_endian(length, 4) == 0 && put_bytes(text, length) == 0)
        fflush(log_file);
    marked = true;
    pthread_mutex_unlock(&log_lock);
}

static void *wait_for_mark(void *unused)
{
    (void)unused;
    char text[4096];
    const struct timespec pause = {0, 2000000};
    while (!unloading) {
        ssize_t length = read_mark(text, sizeof text);
        if (length < 0) {
            nanosleep(&pause, NULL);
            continue;
        }
        record_mark(text, (size_t)length);
        char recorded[4096];
        snprintf(recorded, sizeof recorded, "%s.recorded", mark_path);
        int fd = open(recorded, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0)
            close(fd);
        break;
    }
    return NULL;
}

/* nbdkit starts threads of a plugin only after it may have forked. */
static int recorder_after_fork(void)
{
    if (mark_path == NULL)
        return 0;
    if (pthread_create(&mark_thread, NULL, wait_for_mark, NULL) != 0) {
        nbdkit_error("cannot start the thread that waits for %s", mark_path);
        return -1;
    }
    mark_thread_started = true;
    return 0;
}

static int recorder_pread(void *handle, void *buf, uint32_t count, uint64_t offset, uint32_t flags)
{
    (void)handle;
    (void)flags;
    memcpy(buf, disk + offset, count);
    return 0;
}

static int recorder_flush(void *handle, uint32_t flags)
{
    (void)handle;
    (void)flags;
    pthread_mutex_lock(&log_lock);
    /* The log reaches its file at each flush, so that it is whole whenever nbdkit is ended. */
    int failed = !marked && (put_bytes("F", 1) != 0 || fflush(log_file) != 0);
    pthread_mutex_unlock(&log_lock);
    if (failed) {
        nbdkit_error("cannot write the log %s: %m", log_path);
        errno = EIO;
        return -1;
    }
    return 0;
}

static int recorder_pwrite(void *handle, const void *buf, uint32_t count, uint64_t offset,
                           uint32_t flags)
{
    (void)handle;
    (void)flags;
    pthread_mutex_lock(&log_lock);
    int failed = !marked && (put_bytes("W", 1) != 0 || put_little_endian(offset, 8) != 0 ||
                             put_little_endian(count, 4) != 0 || put_bytes(buf, count) != 0);
    pthread_mutex_unlock(&log_lock);
    if (failed)
        return -1;
    memcpy(disk + offset, buf, count);
    return 0;
}

static struct nbdkit_plugin plugin = {
    .name = "write-recorder",
    .version = "1.0",
    .longname = "disk in memory that records its writes and flushes",
    .config = recorder_config,
    .config_complete = recorder_config_complete,
    .config_help =
        "base=IMAGE  the disk's first content\nlog=LOG  the record of writes and flushes\n"
        "mark=FILE  made when the program has ended: the record stops there",
    .get_ready = recorder_get_ready,
    .after_fork = recorder_after_fork,
    .unload = recorder_unload,
    .open = recorder_open,
    .get_size = recorder_get_size,
    .can_fua = recorder_can_fua,
    .can_flush = recorder_can_flush,
    .pread = recorder_pread,
    .pwrite = recorder_pwrite,
    .flush = recorder_flush,
    .errno_is_preserved = 1,
};

NBDKIT_REGISTER_PLUGIN(plugin)
