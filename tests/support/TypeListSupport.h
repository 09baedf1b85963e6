#pragma once
// A list of types to run one generic check over:
//
//   kjtest::TypeList<FogComponent, WeatherComponent>::forEach([]<class T>() { check<T>(); });
namespace kjtest {

template <class... T>
struct TypeList {
    template <class F>
    static void forEach(F&& f)
    {
        (f.template operator()<T>(), ...);
    }
};

} // namespace kjtest
