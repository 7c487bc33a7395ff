#include "FactoryDefaults.h"

#include "FieldRules.h"

namespace tavrel {

void writeFactoryDefaults(TuneImage& image) {
    using namespace fields;
    // Point by point, the wide byte then the narrow one; then every other field with a default
    // in address order. Fields without one are left as they are.
    for (int point = 1; point <= layout::kFrequencyPoints; ++point) {
        for (const Field& f : kFields) {
            if (isGridRow(f) && f.factoryDefault) {
                store(image, f, point, *f.factoryDefault);
            }
        }
    }
    for (const Field& f : kFields) {
        if (!isGridRow(f) && f.factoryDefault) {
            store(image, f, 1, *f.factoryDefault);
        }
    }
}

}  // namespace tavrel
