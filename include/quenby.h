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
 * page 936) on the calling thread, waits until it is closed and returns QB_FAILED. The library keeps state
 * between calls without locks: call it from one thread at a time.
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
typedef int(QB_CALL *QbFun1Proc)(int FunCode, const char *InText, char *IoText);

/* Operation codes. Per code: InText; IoText on entry -> IoText after the call; result.
   "Own result": the operation's result is passed on. */
enum QbCode {
  /* INI file whose [FileList] section is a packing list; archive path -> unchanged.
     Own result: QB_OK, or non-zero when the new archive could not be put in place. */
  QB_PACK_INI_LIST = 0,
  /* Target folder; archive path (a bare name: in the library's folder) -> unchanged.
     Own result: QB_OK, QB_FAILED (no such archive), QB_BAD_EXE_HEADER, QB_NOT_ARCHIVE. */
  QB_UNPACK_FILE = 1,
  /* Folder of the installed files, ending in "\"; archive file name in it -> unchanged.
     Own result: how many files of its CRC list are missing or changed (0: none),
     QB_FAILED when the archive holds no readable CRC list. */
  QB_CHECK_CRC = 2,
  /* Packing list, lines "1 FLAGS SOURCE^ARCHIVED NAME^"; archive path -> unchanged.
     Own result as QB_PACK_INI_LIST. */
  QB_PACK_LIST = 3,
  /* Full path of the archive; not used -> unchanged. As QB_CHECK_CRC in its folder. */
  QB_CHECK_CRC_PATH = 4,
  /* Target folder; archive path -> unchanged. Own result: QB_OK, QB_BAD_EXE_HEADER,
     QB_NOT_ARCHIVE; a missing archive is a failure (QB_FAILED). */
  QB_UNPACK = 5,
  /* Folder whose files are packed; archive path -> unchanged. Own result as
     QB_PACK_INI_LIST. */
  QB_PACK_FOLDER = 6,
  /* As QB_CHECK_CRC, and the mismatches always go to "~" + archive name + ".log". */
  QB_CHECK_CRC_LOG = 8,
  /* File path; any -> its CRC-32 in hexadecimal (6 to 8 digits; empty for a missing
     file). QB_OK. */
  QB_FILE_CRC = 10,
  /* Any text; any -> its CRC-32 from the start value 8, always 8 hexadecimal digits.
     QB_OK. */
  QB_STRING_CRC = 11,
  /* Name of a name=value text in the current archive; the name -> its value, or "".
     QB_OK. */
  QB_GET_SETTING = 15,
  /* Name of an INI-like text in the current archive; section "\n" key, either case ->
     the value, or "". QB_OK, or QB_BAD_SECTION_KEY with IoText unchanged. */
  QB_GET_INI_KEY = 16,
  /* Not used; archive path -> unchanged. Unpacks it, records the digests of the files of
     its CRC list and packs it again. Own result: QB_OK, QB_FAILED, non-zero as packing. */
  QB_REFRESH_CRC = 20,
  /* Archive path; name of an archived file -> its content up to its first zero byte,
     or "". QB_OK. */
  QB_READ_TEXT = 21,
  /* Folder; file mask such as "*.*" -> unchanged. Deletes the matching files below it and
     the folders left empty. Own result: the number of folders removed. */
  QB_REMOVE_DIR = 22,
  /* Archive path; separator -> the index: per file its name, time, data length, data
     position and item position joined by the separator, each line ended by "\r\n";
     or "". QB_OK. */
  QB_INDEX = 23,
  /* Text; mode (QB_SCRAMBLE_...) -> by mode, below. QB_OK. */
  QB_SCRAMBLE = 30,
  /* Scrambled text (hexadecimal with QB_UNSCRAMBLE_HEX); mode -> by mode. QB_OK. */
  QB_UNSCRAMBLE = 31,
  /* Not used; archive file name, relative to the library's folder (at load
     "ZmData1.dat") -> unchanged. Never checks the CRC list. QB_OK. */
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
