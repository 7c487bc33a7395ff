#include "BlockMerge.h"

#include <algorithm>

#include "FieldRules.h"

namespace tavrel::bench {

TuneBlock withFields(const TuneBlock& base, const TuneBlock& source,
                     const std::vector<const fields::Field*>& taken) {
    TuneImage result;
    TuneImage from;
    blockToImage(base, result);
    blockToImage(source, from);
    for (const fields::Field* f : taken) {
        for (int point = 1; point <= f->points; ++point) {
            // A flag takes its bit only; every other field its bytes as they are (a value
            // would not carry a band's low nibble or a gain byte above its range).
            if (fields::isFlag(*f)) {
                fields::store(result, *f, point, fields::storedValue(from, *f, point));
                continue;
            }
            for (int i = 0; i < f->width; ++i) {
                const int address = fields::addressOf(*f, point) + i;
                result.set(address, from.at(address));
            }
        }
    }
    return blockFromImage(result);
}

bool takes(const std::vector<const fields::Field*>& taken, const fields::Field& f) {
    return std::find(taken.begin(), taken.end(), &f) != taken.end();
}

int flagValue(const TuneBlock& block, const fields::Field& f) {
    TuneImage image;
    blockToImage(block, image);
    return fields::storedValue(image, f);
}

TuneBlock withRadioFlags(const TuneBlock& result, const TuneBlock& radio,
                         const std::vector<const fields::Field*>& taken) {
    TuneImage image;
    blockToImage(result, image);
    for (const fields::Field& f : fields::kFields) {
        if (fields::isFlag(f) && !takes(taken, f)) {
            fields::store(image, f, 1, flagValue(radio, f));
        }
    }
    return blockFromImage(image);
}

}  // namespace tavrel::bench
