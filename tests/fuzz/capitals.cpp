// The amount in Chinese capitals over every double: NaN, infinities,
// subnormals, huge and negative values. The input is read twice: its first
// eight bytes as the bits of a double, and the whole input as number text.
#include "FuzzSupport.h"

#include "data/Money.h"

#include <QString>

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::startApplication(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= sizeof(double)) {
        double bits;
        std::memcpy(&bits, data, sizeof bits);
        (void)AmountInCapitals(bits);
        (void)money::roundCents(bits);
    }
    bool ok = false;
    const double typed = QString::fromUtf8(fuzzing::bytes(data, size)).trimmed().toDouble(&ok);
    if (ok) {
        (void)AmountInCapitals(typed);
        (void)AmountInCapitals(-typed);
    }
    return 0;
}
