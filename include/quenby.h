/*
 * quenby.h - the interface of Quenby.dll (32- and 64-bit Windows) and libquenby.so.
 *
 * The library has one entry point, QbFun1. A call names a service by its operation code
 * and passes two zero-terminated texts in the ANSI code page (code page 936 for the
 * library's own Chinese messages):
 *
 *   result = QbFun1(code, InText, IoText);
 *
 * InText is never written. IoText is the second argument and, for the codes marked
 * "answers" below, also the buffer that receives the answer: the library does not know
 * its size and writes the whole answer and a terminating zero into it. A null pointer
 * reads as an empty text (and a null IoText receives no answer).
 *
 * Before the first call that it lets through, every call but QB_SET_ARCHIVE checks the
 * installed files against the CRC list of the archive (Syscfg.ini, [Quenby] CheckCrc=1,
 * the default) and may answer QB_NO_ARCHIVE or QB_CRC_MISMATCH instead.
 *
 * A failure shows a system-modal warning box (caption: "system warning" in Chinese, code
 * page 936) on the calling thread, waits until it is closed and returns QB_FAILED. The library keeps state between
 * calls without locks: call it from one thread at a time.
 *
 * docs/reference.md has the whole table, the buffer rule, the settings and the logs.
 */
#ifndef QUENBY_H
#define QUENBY_H

/* 32-bit Windows: stdcall, exported undecorated as "QbFun1", ordinal 1. */
#if defined(_WIN32) && !defined(QB_CALL)
#define QB_CALL __stdcall
#elif !defined(QB_CALL)
#define QB_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* int is 32 bits on every system the library is built for. */
int QB_CALL QbFun1(int FunCode, const char *InText, char *IoText);

/* For hosts that find QbFun1 at run time (GetProcAddress, dlsym). */
typedef int (QB_CALL *QbFun1Proc)(int FunCode, const char *InText, char *IoText);

/* Operation codes. "Own result" means the operation's result is passed on. */
enum QbCode {
  /* InText: INI file whose [FileList] section lists the files to pack; IoText: archive
     path. Own result: QB_OK, or non-zero when the new archive could not be put in place. */
  QB_PACK_INI_LIST = 0,
  /* InText: target folder; IoText: archive path. Own result: QB_OK, QB_FAILED (no such
     archive, or IoText empty), QB_BAD_EXE_HEADER, QB_NOT_ARCHIVE. */
  QB_UNPACK_FILE = 1,
  /* InText: folder of the installed files, ending in "\"; IoText: archive file name in it.
     Own result: the number of files of its CRC list missing or changed (0: all match),
     QB_FAILED when the archive or its list cannot be read. */
  QB_CHECK_CRC = 2,
  /* InText: packing list, one line per file "1 FLAGS SOURCE^ARCHIVED NAME^"; IoText:
     archive path. Own result as QB_PACK_INI_LIST. */
  QB_PACK_LIST = 3,
  /* InText: full path of the archive; IoText: not used. As QB_CHECK_CRC on its folder. */
  QB_CHECK_CRC_PATH = 4,
  /* InText: target folder; IoText: archive path. Own result: QB_OK, QB_BAD_EXE_HEADER,
     QB_NOT_ARCHIVE; a missing archive is a failure. */
  QB_UNPACK = 5,
  /* InText: folder to pack; IoText: archive path. Own result as QB_PACK_INI_LIST. */
  QB_PACK_FOLDER = 6,
  /* As QB_CHECK_CRC, and the mismatches are always written to "~" + archive + ".log". */
  QB_CHECK_CRC_LOG = 8,
  /* InText: file path. Answers its CRC-32 in hexadecimal (at most 8 digits, empty for a
     missing file). Result QB_OK. */
  QB_FILE_CRC = 10,
  /* InText: any text. Answers its CRC-32 (start value 8), always 8 hexadecimal digits.
     Result QB_OK. */
  QB_STRING_CRC = 11,
  /* InText: name of a name=value text in the current archive; IoText: the name. Answers
     the value, or an empty text. Result QB_OK. */
  QB_GET_SETTING = 15,
  /* InText: name of an INI-like text in the current archive; IoText: section, "\n", key
     (either case). Answers the value, or an empty text. Result QB_OK, or
     QB_BAD_SECTION_KEY with IoText unchanged. */
  QB_GET_INI_KEY = 16,
  /* InText: not used; IoText: archive path. Unpacks it, renews the digests of its CRC
     list and packs it again. Own result: QB_OK, QB_FAILED, or non-zero as packing. */
  QB_REFRESH_CRC = 20,
  /* InText: archive path; IoText: name of an archived file. Answers its content up to its
     first zero byte, or an empty text. Result QB_OK. */
  QB_READ_TEXT = 21,
  /* InText: folder; IoText: file mask such as "*.*". Deletes the matching files below it.
     Own result: the number of folders removed. */
  QB_REMOVE_DIR = 22,
  /* InText: archive path; IoText: separator. Answers the index: per file, name, time,
     data length, data position and item position joined by the separator, each line
     ended by "\r\n"; or an empty text. Result QB_OK. */
  QB_INDEX = 23,
  /* InText: text to scramble; IoText: QB_SCRAMBLE_STORE, QB_SCRAMBLE_FETCH,
     QB_SCRAMBLE_HEX or any other text. Answers below. Result QB_OK. */
  QB_SCRAMBLE = 30,
  /* InText: scrambled text (hexadecimal with QB_UNSCRAMBLE_HEX); IoText: a mode. Answers
     below. Result QB_OK. */
  QB_UNSCRAMBLE = 31,
  /* InText: not used; IoText: archive file name, relative to the library's folder (the
     default is "ZmData1.dat"). Never checks the CRC list. Result QB_OK. */
  QB_SET_ARCHIVE = 100
};

/* Results. Positive counts (QB_CHECK_CRC..., QB_REMOVE_DIR) are results too. */
enum QbResult {
  QB_OK = 0,
  /* A code the table does not list, a failure (after the warning box), or an
     operation's own "not found". */
  QB_FAILED = -1,
  /* Unpacking: an archive in the .exe form whose header points nowhere. */
  QB_BAD_EXE_HEADER = 3,
  /* Unpacking: the file is no archive. */
  QB_NOT_ARCHIVE = 4,
  /* CRC gate: the archive (library folder + archive name) does not exist. */
  QB_NO_ARCHIVE = -5006,
  /* CRC gate: a file of the archive's CRC list is missing or changed. */
  QB_CRC_MISMATCH = -5007,
  /* QB_GET_INI_KEY: IoText holds no "\n", or the section or key is empty. */
  QB_BAD_SECTION_KEY = -5011
};

/* IoText modes of the codec. QB_SCRAMBLE answers, by mode:
     STORE  scrambles InText, keeps the result and answers its length in decimal;
     FETCH  answers the result kept by the last storing call of either code;
     HEX    answers the kept result in hexadecimal form;
     other  answers the scrambled InText (nothing kept).
   QB_UNSCRAMBLE: STORE unscrambles InText, keeps the text and answers its length; HEX
   does so for hexadecimal InText; FETCH answers the kept text; other answers the text.
   The two codes swap "-1" and "-2". */
#define QB_SCRAMBLE_STORE "-1"
#define QB_SCRAMBLE_FETCH "-2"
#define QB_SCRAMBLE_HEX "-16"
#define QB_UNSCRAMBLE_STORE "-2"
#define QB_UNSCRAMBLE_FETCH "-1"
#define QB_UNSCRAMBLE_HEX "-16"

/* The buffer a CRC answer needs: 8 hexadecimal digits and the zero. */
#define QB_CRC_TEXT_SIZE 9

#ifdef __cplusplus
}
#endif

#endif /* QUENBY_H */
