# syntax=docker/dockerfile:1
FROM debian:12 AS build
ARG VERSION=1.0
ENV PATH="/opt/bin:${PATH}" \
    LANG=C.UTF-8
RUN apt-get update && \
    apt-get install -y --no-install-recommends g++ cmake
WORKDIR /src
COPY . .
RUN cmake -S . -B build && cmake --build build

FROM debian:12-slim
COPY --from=build /src/build/app /usr/local/bin/app
EXPOSE 8080
ENTRYPOINT ["app", "--serve"]
