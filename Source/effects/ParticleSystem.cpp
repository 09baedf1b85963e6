#include "effects/ParticleSystem.h"

ParticleSystem::ParticleSystem(const kj::Handle<kj::Texture2D>& atlas) : m_atlas(atlas) {}

ParticleSystem::~ParticleSystem() = default;
