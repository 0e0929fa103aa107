#version 450
layout(push_constant) uniform P { int x; };
