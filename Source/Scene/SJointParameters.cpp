/*
 * Reads and writes the ten triples of joint limits and springs through one shared visitor, so both
 * directions keep the same field order.
 */
#include "Scene/SJointParameters.h"

#include "ByteIO/CByteReader.h"
#include "ByteIO/CByteWriter.h"

namespace Vaskel {

namespace {

// The order of these calls is the file layout: 10 triples x 3 values x 4 bytes = 120. T is deduced
// const for write and non-const for read.
template <class T, class Visit>
void eachTriple(T& p, Visit&& visit)
{
    visit(p.angularLowerLimit);
    visit(p.angularUpperLimit);
    visit(p.angularSpringEnabled);
    visit(p.angularSpringStiffness);
    visit(p.angularSpringDamping);
    visit(p.linearLowerLimit);
    visit(p.linearUpperLimit);
    visit(p.linearSpringEnabled);
    visit(p.linearSpringStiffness);
    visit(p.linearSpringDamping);
}

}  // namespace

bool SJointParameters::read(ByteIO::CByteReader& reader)
{
    eachTriple(*this, [&reader](auto& triple) {
        for (auto& value : triple) reader.read(value);
    });
    return reader.ok();
}

bool SJointParameters::write(ByteIO::CByteWriter& writer) const
{
    eachTriple(*this, [&writer](const auto& triple) {
        for (auto value : triple) writer.write(value);
    });
    return writer.ok();
}

}  // namespace Vaskel
