/*
 * Resets the stack, lookahead and error state and pushes state 0, which yymwork needs; 1 if that
 * push fails.
 */
#include "yym.h"

int32_t yymsetup(yym_parser* yy)
{
    yym_require(yy != nullptr, "parser record present");
    yy->yymtop = -1;
    yy->yymlookahead = false;
    yy->yymskip = 0;
    yy->yymerrorcount = 0;
    yy->yymchar = -1;
    yy->yympopflg = 0;
    if (!yympush(yy, 0)) {
        yym_trace(yy, "abort\n");
        return 1;
    }
    return 0;
}
