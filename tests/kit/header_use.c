/* Compiled by header_check.sh as C89, C++ and with mingw: every name of quenby.h in use. */
#include "quenby.h"

static const int codes[] = {QB_PACK_INI_LIST,  QB_UNPACK_FILE, QB_CHECK_CRC,   QB_PACK_LIST,
                            QB_CHECK_CRC_PATH, QB_UNPACK,      QB_PACK_FOLDER, QB_CHECK_CRC_LOG,
                            QB_FILE_CRC,       QB_STRING_CRC,  QB_GET_SETTING, QB_GET_INI_KEY,
                            QB_REFRESH_CRC,    QB_READ_TEXT,   QB_REMOVE_DIR,  QB_INDEX,
                            QB_SCRAMBLE,       QB_UNSCRAMBLE,  QB_SET_ARCHIVE};
static const int results[] = {QB_OK,         QB_FAILED,       QB_BAD_EXE_HEADER, QB_NOT_ARCHIVE,
                              QB_NO_ARCHIVE, QB_CRC_MISMATCH, QB_BAD_SECTION_KEY};
static const char *const modes[] = {QB_SCRAMBLE_STORE,   QB_SCRAMBLE_FETCH,   QB_SCRAMBLE_HEX,
                                    QB_UNSCRAMBLE_STORE, QB_UNSCRAMBLE_FETCH, QB_UNSCRAMBLE_HEX};

/* A null proc falls back to the linked QbFun1. i must not be negative, or the remainders could
   index before the arrays; i = 20 picks modes[2], codes[1] and results[6]. */
int UseHeader(QbFun1Proc proc, int i) {
  char text[QB_CRC_TEXT_SIZE];
  QbFun1Proc linked = QbFun1;
  text[0] = modes[i % 6][0];
  text[1] = '\0';
  return (proc != 0 ? proc : linked)(codes[i % 19], "", text) == results[i % 7];
}
