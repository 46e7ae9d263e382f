// Failing list operations of the record families, for the branches of their
// callers that handle a list that would not take a record or give it back.
// The programs that link this helper have every call of
// record_add_to_list and record_remove_from_list go through it (the linker's
// --wrap); unarmed, a call goes on to the real operation.
#pragma once

// The next add to a list of records of type `type_name` ("mow_anim"), or the
// next removal from one, fails as a refused argument makes it fail: nothing
// changes and it answers 0 (without a line of its own, so that a test reads
// only its caller's). Each arms one call; the test reset disarms both.
void list_fault_fail_next_add(const char* type_name);
void list_fault_fail_next_remove(const char* type_name);
