#pragma once
// The text form of resource handles in templates and configuration: a string, the registered
// name ('Body', "Clouds-01"). A name that is not registered fails the parse with the registry's
// "Resource \"%s\" (of type %s) not found".
//
//   installResourceHandleParsers();   // once per process is enough; later calls do nothing
//   ... InstanceComponent { asset = 'Body' } ... CascadeShadowComponent { cookieTexture = 'Clouds' }
//
// Covers kj::Handle<AssetData> (the asset library installs it at its first load) and
// kj::Handle<kj::SubTexture2D> (the in-game state, when it is made).
void installResourceHandleParsers();
