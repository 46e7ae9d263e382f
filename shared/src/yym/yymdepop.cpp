#include <cstring>

#include "yym.h"

void yymdepop(yym_parser* yy, int32_t n)
{
    yym_require(yy != nullptr, "parser record present");
    yym_require(n >= 0 && n <= yy->yymtop + 1, "pop count within the stack");
    for (int32_t i = 0; i < n; ++i) {
        if (yy->yymdestructor) {
            int32_t action = yy->yymdestructor[yy->yymstackptr[yy->yymtop]];
            if (action >= 0) {
                // The destructor works on the state's value as on a result;
                // the state goes, and its value with it.
                std::memcpy(yy->yymvalptr, yym_attribute(yy, yy->yymtop),
                            (size_t)yy->yymattribute_size);
                yy->yymparseaction(yy, action);
            }
        }
        yympop(yy, 1);
    }
}
