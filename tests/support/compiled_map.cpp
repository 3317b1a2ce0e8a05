/*
 * Builds a compiled map's bytes in memory through the mapgen types: the world entity comes first,
 * then a speaker for a sound, in the order given.
 */
#include "tests/support/compiled_map.h"

#include "demo/mapgen.h"

namespace orbx::test {

std::string CompiledMapBytes(const std::string& sky, const std::vector<std::string>& textures,
                             const std::vector<std::string>& sounds) {
    std::vector<mapgen::Entity> entities;
    mapgen::Entity world{{{"classname", "worldspawn"}}};
    // Without a sky the world entity gets no sky key at all, rather than a key with an empty
    // value.
    if (!sky.empty()) world.keys.push_back({"sky", sky});
    entities.push_back(world);
    for (const auto& sound : sounds)
        entities.push_back(mapgen::Entity{{{"classname", "target_speaker"}, {"noise", sound}}});
    mapgen::CompiledMap map;
    map.entityText = mapgen::EntityText(entities);
    map.textureNames = textures;
    return map.bytes();
}

}  // namespace orbx::test
