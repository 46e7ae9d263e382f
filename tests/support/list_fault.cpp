#include "list_fault.h"

#include <string>

#include "record.h"
#include "test_support.h"

// The linker's names of the two operations (LIST_FAULT_ADD and
// LIST_FAULT_REMOVE, given by the build with its --wrap options): --wrap
// sends every call of NAME to __wrap_NAME and leaves the operation itself
// as __real_NAME.
int real_add_to_list(const record_type* type, dlink** list, int32_t* list_size,
                     dlink* rec) __asm__("__real_" LIST_FAULT_ADD);
int real_remove_from_list(const record_type* type, dlink** list, int32_t* list_size,
                          dlink* rec) __asm__("__real_" LIST_FAULT_REMOVE);
int wrap_add_to_list(const record_type* type, dlink** list, int32_t* list_size,
                     dlink* rec) __asm__("__wrap_" LIST_FAULT_ADD);
int wrap_remove_from_list(const record_type* type, dlink** list, int32_t* list_size,
                          dlink* rec) __asm__("__wrap_" LIST_FAULT_REMOVE);

namespace {

std::string failing_add;
std::string failing_remove;

// Whether this call is the armed one; disarms it when it is.
bool fires(std::string* armed, const record_type* type)
{
    if (armed->empty() || !type || *armed != type->name)
        return false;
    armed->clear();
    return true;
}

}  // namespace

void list_fault_fail_next_add(const char* type_name)
{
    failing_add = type_name;
}

void list_fault_fail_next_remove(const char* type_name)
{
    failing_remove = type_name;
}

int wrap_add_to_list(const record_type* type, dlink** list, int32_t* list_size, dlink* rec)
{
    if (fires(&failing_add, type))
        return 0;
    return real_add_to_list(type, list, list_size, rec);
}

int wrap_remove_from_list(const record_type* type, dlink** list, int32_t* list_size, dlink* rec)
{
    if (fires(&failing_remove, type))
        return 0;
    return real_remove_from_list(type, list, list_size, rec);
}

TEST_RESET(list_fault)
{
    failing_add.clear();
    failing_remove.clear();
}
