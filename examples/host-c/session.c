/* The calls a host makes, in plain C. The library writes its whole answer into IoText
   and never learns the buffer's size, so every answer's buffer is sized before the call. */
#include "session.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The longest index line but its separators: a name of 256 bytes, a date and time in the
   system's formats, three numbers and CR LF. */
#define INDEX_LINE_MOST 360
/* Every file item takes at least its 12-byte head in the archive. */
#define ITEM_LEAST 12

static long FileSize(const char *path) {
  long size = -1;
  FILE *file = fopen(path, "rb");
  if (file != NULL) {
    if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
    fclose(file);
  }
  return size;
}

/* The uncompressed length of a data block: its first four bytes, little-endian. */
static long BlockLength(const char *archive, long position) {
  unsigned char word[4];
  long length = -1;
  FILE *file = fopen(archive, "rb");
  if (file == NULL) return -1;
  if (fseek(file, position, SEEK_SET) == 0 && fread(word, 1, 4, file) == 4)
    length = (long)word[0] | (long)word[1] << 8 | (long)word[2] << 16 | (long)word[3] << 24;
  fclose(file);
  return length;
}

/* A buffer of `size` bytes that starts with `text`. */
static char *Buffer(size_t size, const char *text) {
  char *buffer = (char *)calloc(size < strlen(text) + 1 ? strlen(text) + 1 : size, 1);
  if (buffer != NULL) strcpy(buffer, text);
  return buffer;
}

static int failures = 0;

static void Expect(int good, const char *what) {
  printf("%s %s\n", good ? "ok  " : "FAIL", what);
  if (!good) ++failures;
}

/* Calls a code that answers nothing; IoText is a copy, as the library may not write it. */
static int Call(QbFun1Proc qbFun1, int code, const char *in, const char *io) {
  char *buffer = Buffer(0, io);
  int result = buffer != NULL ? qbFun1(code, in, buffer) : QB_FAILED;
  free(buffer);
  return result;
}

/* The data position (fourth field) of the index line of `name`, or -1. */
static long DataPosition(const char *index, const char *name) {
  const char *line = index;
  size_t length = strlen(name);
  while (*line != '\0') {
    if (strncmp(line, name, length) == 0 && line[length] == '|') {
      const char *field = line;
      int bars = 0;
      while (bars < 3 && (field = strchr(field, '|')) != NULL) ++field, ++bars;
      return field != NULL ? atol(field) : -1;
    }
    line = strchr(line, '\n');
    if (line == NULL) break;
    ++line;
  }
  return -1;
}

static void ReadBack(QbFun1Proc qbFun1, const char *archive) {
  long bytes = FileSize(archive), position, length;
  size_t size;
  char *index, *text;

  /* The index: no length query exists, so the bound comes from the archive's size. */
  size = (size_t)(bytes / ITEM_LEAST + 1) * (INDEX_LINE_MOST + 4 * strlen("|")) + 1;
  index = Buffer(size, "|");
  if (index == NULL) return;
  Expect(qbFun1(QB_INDEX, archive, index) == QB_OK && strstr(index, "ScanErr.txt|") != NULL,
         "the index lists ScanErr.txt");

  /* One file: its uncompressed length stands at the data position the index gives. */
  position = DataPosition(index, "ScanErr.txt");
  length = position >= 0 ? BlockLength(archive, position) : -1;
  Expect(length > 0, "the index gives the length of ScanErr.txt");
  text = length > 0 ? Buffer((size_t)length + 1, "ScanErr.txt") : NULL;
  if (text != NULL) {
    Expect(qbFun1(QB_READ_TEXT, archive, text) == QB_OK && (long)strlen(text) == length,
           "the whole of ScanErr.txt comes back");
    free(text);
  }
  free(index);
}

static void Digest(QbFun1Proc qbFun1) {
  char crc[QB_CRC_TEXT_SIZE] = "";
  Expect(qbFun1(QB_STRING_CRC, "abc", crc) == QB_OK && strcmp(crc, "3B893697") == 0,
         "the digest of \"abc\" is 3B893697");
}

static void SectionAndKey(QbFun1Proc qbFun1) {
  char io[32] = "no line feed";
  Expect(qbFun1(QB_GET_INI_KEY, "Device.ini", io) == QB_BAD_SECTION_KEY && strcmp(io, "no line feed") == 0,
         "a section without a key is refused and IoText is left alone");
}

/* The codec's storing modes answer the length first, so the result's buffer fits. */
static void Codec(QbFun1Proc qbFun1) {
  const char *plain = "Scan A4";
  char length[16];
  char *scrambled = NULL, *back = NULL;

  strcpy(length, QB_SCRAMBLE_STORE);
  if (qbFun1(QB_SCRAMBLE, plain, length) == QB_OK)
    scrambled = Buffer((size_t)atol(length) + 1, QB_SCRAMBLE_FETCH);
  Expect(scrambled != NULL && qbFun1(QB_SCRAMBLE, "", scrambled) == QB_OK &&
             strlen(scrambled) == (size_t)atol(length),
         "the scrambled text is as long as announced");
  if (scrambled == NULL) return;

  strcpy(length, QB_UNSCRAMBLE_STORE);
  if (qbFun1(QB_UNSCRAMBLE, scrambled, length) == QB_OK)
    back = Buffer((size_t)atol(length) + 1, QB_UNSCRAMBLE_FETCH);
  Expect(back != NULL && qbFun1(QB_UNSCRAMBLE, "", back) == QB_OK && strcmp(back, plain) == 0,
         "unscrambling gives the text back");
  printf("     %s -> %s\n", plain, scrambled);
  free(back);
  free(scrambled);
}

int RunSession(QbFun1Proc qbFun1, const char *folder, const char *archive) {
  /* The first call of a fresh library checks the installed files against the archive's
     CRC list (unless Syscfg.ini says CheckCrc=0) and refuses every call until it passes.
     Its application folder is its own, or on Linux the one QUENBY_APPDIR names. */
  int result = Call(qbFun1, QB_PACK_FOLDER, folder, archive);
  if (result == QB_NO_ARCHIVE || result == QB_CRC_MISMATCH) {
    printf("FAIL the library refuses calls: %d (%s)\n", result,
           result == QB_NO_ARCHIVE ? "no ZmData1.dat in its application folder" : "installed files changed");
    if (result == QB_NO_ARCHIVE)
      printf(
          "     put Syscfg.ini with [Quenby] CheckCrc=0 in that folder: the library's own, or on\n"
          "     Linux the one QUENBY_APPDIR names\n");
    return 1;
  }
  Expect(result == QB_OK, "the folder is packed");
  ReadBack(qbFun1, archive);
  Digest(qbFun1);
  SectionAndKey(qbFun1);
  Codec(qbFun1);
  Expect(Call(qbFun1, 7, "", "") == QB_FAILED, "a code the library does not know gives -1");
  return failures == 0 ? 0 : 1;
}
