// Particle definitions: the first load of 200 distinct definitions from a
// packed archive, as a scene start does (cache emptied each round), and one
// definition's script table written and read back, as an editor page does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ByteIO/CByteWriter.h"
#include "Particle/CParticle.h"
#include "Particle/ParticleCaches.h"
#include "Particle/ParticleFields.h"
#include "Particle/ParticleParameterTable.h"
#include "Script/ScriptBinding.h"
#include "Vurne/Archive/Aes.h"
#include "Vurne/Archive/ArchiveKey.h"
#include "Vurne/Archive/CArchiveWriter.h"
#include "Vurne/FileSystemFactory.h"
#include "Vurne/IFile.h"
#include "Vurne/IFileSystem.h"
#include "squirrel.h"

namespace fs = std::filesystem;
using namespace Vaskel;

namespace {

constexpr int kDefinitions = 200;

// Pads the number to three digits, so 7 becomes fx007 and the last definition is fx199. Sixteen
// characters hold the result for any int.
std::string nameOf(int i)
{
    char name[16];
    std::snprintf(name, sizeof(name), "fx%03d", i);
    return name;
}

// A definition with every field set and three texture names.
SParticleDefinition sampleDefinition(const std::string& name)
{
    SParticleDefinition definition;
    // Goes up by one per field whatever its type, so numeric fields differ from each other: the
    // third field gets 3 if it is an integer and 0.75 if it is a float. A field read from the
    // wrong place would show a different value.
    int counter = 1;
    for (const SParticleField& field : particleFields()) {
        if (field.type == EParticleFieldType::Int)
            setParticleIntAt(definition.parameter, field.offset, counter);
        if (field.type == EParticleFieldType::Float)
            setParticleFloatAt(definition.parameter, field.offset, counter * 0.25f);
        if (field.type == EParticleFieldType::Text)
            setParticleTextAt(definition.parameter, field, "media/image/particle/" + name + ".png");
        ++counter;
    }
    // The name, version and texture count are set after the loop, because the loop has just filled
    // the fields with sample values. The lookup is dereferenced unchecked, so the table must
    // contain particle_name.
    setParticleTextAt(definition.parameter, *findParticleField("particle_name"), name);
    definition.parameter.version = SParticleParameter::kCurrentVersion;
    definition.parameter.texture_count = 3;
    // The first name is taken back from the parameter block, so the list and the block agree; the
    // three entries match texture_count.
    definition.textureNames = {definition.parameter.texture_filename, name + "-2.png", name + "-3.png"};
    return definition;
}

// Lays out a definition file: the parameter block as raw memory, then a 16-bit length and the text
// for each further texture. For fx007 the second name, fx007-2.png, is written as length 11 and
// its characters.
std::vector<uint8_t> fileOf(const SParticleDefinition& definition)
{
    ByteIO::CByteWriter file;
    // Copies the struct byte for byte, so the file follows its layout in memory and changes
    // whenever a member is added or moved.
    file.bytes(&definition.parameter, sizeof(definition.parameter));
    // Starts at 1 because the first texture name is already inside the block.
    for (std::size_t i = 1; i < definition.textureNames.size(); ++i) {
        file.u16(static_cast<uint16_t>(definition.textureNames[i].size()));
        file.text(definition.textureNames[i]);
    }
    return file.release();
}

// 200 definitions packed into one archive and mounted, made once.
class CDefinitionArchive {
public:
    CDefinitionArchive()
    {
        // Chosen before any archive work, so that packing and reading both run with the setting
        // that suits this processor.
        Vurne::useAesInstructions = Vurne::cpuReportsAesInstructions();
        // On Linux /dev/shm is held in memory, which keeps disk speed out of the timing; elsewhere
        // the temporary directory serves.
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        // The process id keeps runs at the same time from sharing an archive.
        m_path = base / ("vaskel-particle-bench-" + std::to_string(getpid()) + ".npk");
        const Vurne::ArchiveKey key = Vurne::developmentArchiveKey();
        Vurne::CArchiveWriter writer(key);
        std::string error;
        for (int i = 0; i < kDefinitions; ++i)
            writer.addData("media/particle/" + nameOf(i) + ".particle", fileOf(sampleDefinition(nameOf(i))),
                           error);
        writer.write(m_path.string(), error);
        m_fileSystem = Vurne::CreatePlainFileSystem();
        const uint32_t keyLength = static_cast<uint32_t>(key.size());
        // Mounted with the same key the writer used; the length is passed by address.
        m_fileSystem->Mount(m_path.string().c_str(), key.data(), &keyLength);
    }
    // The file system lets go of the archive before the file is deleted.
    ~CDefinitionArchive()
    {
        Vurne::SafeRelease(m_fileSystem);
        fs::remove(m_path);
    }

    // Returns false and leaves bytes untouched if the file does not open or loads as empty. The
    // data is copied out before the file is released.
    bool read(const std::string& path, std::vector<uint8_t>& bytes)
    {
        Vurne::IFile* file = m_fileSystem->Open(path.c_str(), 0, 0, 0);
        const uint32_t size = file ? file->Load() : 0;
        if (size != 0) bytes.assign(file->GetLoadData(), file->GetLoadData() + size);
        Vurne::SafeRelease(file);
        return size != 0;
    }

private:
    fs::path m_path;
    Vurne::IFileSystem* m_fileSystem = nullptr;
};

void BM_FirstLoadOf200Definitions(benchmark::State& state)
{
    // Static, so repeated calls of this function by the library share one archive and packing
    // happens once, outside the timed loop.
    static CDefinitionArchive archive;
    const CParticle::FileReader read = [](const std::string& path, std::vector<uint8_t>& bytes) {
        return archive.read(path, bytes);
    };
    std::vector<std::string> names;
    for (int i = 0; i < kDefinitions; ++i) names.push_back(nameOf(i));
    for (auto _ : state) {
        // Without this, rounds after the first would find the definitions in the cache. Its cost
        // is part of the measured time.
        clearParticleCaches();
        for (const std::string& name : names)
            benchmark::DoNotOptimize(&CParticle::loadDefinition(name, read));
    }
    // The names are distinct, so a complete last round leaves exactly 200 entries.
    if (particleDefinitionCache().size() != kDefinitions) state.SkipWithError("definitions did not load");
    clearParticleCaches();
}
BENCHMARK(BM_FirstLoadOf200Definitions)->Unit(benchmark::kMillisecond);

void BM_ParameterTableWrittenAndReadBack(benchmark::State& state)
{
    HSQUIRRELVM v = sq_open(1024);
    // The table functions below take no VM argument, so one is installed before they are called.
    Squirrel::InstallScriptVm(v);
    {
        const SParticleDefinition definition = sampleDefinition("fx");
        SParticleDefinition back;
        for (auto _ : state) {
            // The table is local to the round, so its hold on the VM ends before sq_close.
            const Squirrel::SquirrelObject table = makeParticleParameterTable(definition);
            benchmark::DoNotOptimize(readParticleParameterTable(table, back));
        }
        // Compares the texture names from the last round only; the other fields are not checked.
        if (back.textureNames != definition.textureNames) state.SkipWithError("the table did not read back");
    }
    // The VM is uninstalled before it is closed, so the binding is not left with a closed one.
    Squirrel::RemoveScriptVm();
    sq_close(v);
}
BENCHMARK(BM_ParameterTableWrittenAndReadBack)->Unit(benchmark::kMicrosecond);

}  // namespace
