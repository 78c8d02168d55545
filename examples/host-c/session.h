/* What a host does with QbFun1, shared by the two ways of reaching it. */
#ifndef SESSION_H
#define SESSION_H

#include "quenby.h"

/* Packs `folder` into `archive`, reads it back, digests a text and runs the codec.
   Prints each step; returns 0 when every answer is the expected one. */
int RunSession(QbFun1Proc qbFun1, const char *folder, const char *archive);

#endif
