#version 450
layout(location = 0 in vec4 a;
int mylayout;
layout